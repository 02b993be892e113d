/*
 * Builds one Pango font map over a private fontconfig set-up and measures texts with it. Contexts
 * made from the map have hinting and position rounding switched off, so the measuring code and
 * other users of NewReportPangoContext work in the same units. The measuring functions share one
 * lazily made layout and a cache of font descriptions. The first measurement creates the context,
 * which in turn creates the font map. The shared state has no lock and lives until the process
 * ends.
 */
#include "platform/report/reportfonts.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangofc-fontmap.h>
#include <sys/stat.h>

#include <array>
#include <map>
#include <memory>

#include "platform/os/cp1252.h"
#include "platform/report/reporterror.h"

namespace tb::report {

namespace {

// The directory is what gets tested and loaded; the package name is what a missing directory is
// reported as.
struct FontPackage {
  const char* Package;
  const char* Directory;
};
// Read by both CreateFontMap and MissingReportFontPackages, so a package added here is loaded and
// checked at once. Its families still need aliases in kConfig if templates are to reach them by
// another name.
constexpr std::array kFontPackages = {
    FontPackage{"fonts-liberation2", "/usr/share/fonts/truetype/liberation2"},
    FontPackage{"fonts-dejavu-core", "/usr/share/fonts/truetype/dejavu"}};

// Families of the templates mapped onto the two packages; any other family falls back to DejaVu.
constexpr const char* kConfig = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "fonts.dtd">
<fontconfig>
  <cachedir>/var/cache/fontconfig</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <alias binding="same"><family>Arial</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>Helvetica</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>Times New Roman</family><prefer><family>Liberation Serif</family></prefer></alias>
  <alias binding="same"><family>Times</family><prefer><family>Liberation Serif</family></prefer></alias>
  <alias binding="same"><family>Courier New</family><prefer><family>Liberation Mono</family></prefer></alias>
  <alias binding="same"><family>Courier</family><prefer><family>Liberation Mono</family></prefer></alias>
  <alias binding="same"><family>Verdana</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>Tahoma</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="pattern">
    <edit name="family" mode="append_last"><string>DejaVu Sans</string></edit>
  </match>
  <match target="font">
    <edit name="hinting" mode="assign"><bool>false</bool></edit>
    <edit name="hintstyle" mode="assign"><const>hintnone</const></edit>
    <edit name="embeddedbitmap" mode="assign"><bool>false</bool></edit>
  </match>
</fontconfig>
)";

// A path that cannot be examined counts as missing, just like one that names a plain file;
// symbolic links are followed.
bool IsDirectory(const char* path) {
  struct stat st {};
  return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

// The set-up text names no font directory, so the fonts come solely from the directories added
// here. One that is absent is skipped without an error; MissingReportFontPackages is the way to
// learn of it.
PangoFontMap* CreateFontMap() {
  FcConfig* config = FcConfigCreate();
  if (!FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kConfig), FcTrue))
    throw EReportError("The report font set-up cannot be read");
  for (const auto& p : kFontPackages)
    if (IsDirectory(p.Directory))
      FcConfigAppFontAddDir(config, reinterpret_cast<const FcChar8*>(p.Directory));
  // The FreeType kind is asked for explicitly because that map is a PangoFcFontMap, which the cast
  // on the next line needs. The platform's default kind need not be based on fontconfig.
  PangoFontMap* map = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
  pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(map), config);
  FcConfigDestroy(config);  // the font map holds its own reference
  return map;
}

// The font descriptions belong to the map and are kept for reuse, so code that takes one from it
// must not free it.
struct MeasureState {
  PangoContext* Context = nullptr;
  PangoLayout* Layout = nullptr;
  std::map<std::pair<std::string, double>, PangoFontDescription*> Fonts;  // by family + flags, size
};

// The layout is reused from call to call, so font, width and text have to be set anew for each
// measurement. WORD_CHAR breaks between words where it can and inside a word when that word alone
// is wider than the line.
MeasureState& Measure() {
  static MeasureState state = [] {
    MeasureState s;
    s.Context = NewReportPangoContext();
    s.Layout = pango_layout_new(s.Context);
    pango_layout_set_wrap(s.Layout, PANGO_WRAP_WORD_CHAR);
    return s;
  }();
  return state;
}

}  // namespace

std::vector<std::string> MissingReportFontPackages() {
  std::vector<std::string> missing;
  for (const auto& p : kFontPackages)
    if (!IsDirectory(p.Directory)) missing.emplace_back(p.Package);
  return missing;
}

// Callers share this one map and must not release it.
PangoFontMap* ReportFontMap() {
  static PangoFontMap* map = CreateFontMap();
  return map;
}

// A fresh context per call, so a caller may change its own without disturbing the measurements,
// which keep theirs in MeasureState.
PangoContext* NewReportPangoContext() {
  PangoContext* ctx = pango_font_map_create_context(ReportFontMap());
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(ctx, options);
  // Pango has taken a copy of the options by now, so this one can go.
  cairo_font_options_destroy(options);
  pango_cairo_context_set_resolution(ctx, 72);
  pango_context_set_round_glyph_positions(ctx, FALSE);
  return ctx;
}

PangoFontDescription* NewFontDescription(const FontSpec& font) {
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, font.Family.c_str());
  // An absolute size is in device units, here points, times PANGO_SCALE: 12 points become 12 *
  // 1024 = 12288. Being absolute, it is not scaled by the context's resolution.
  pango_font_description_set_absolute_size(d, font.Size * PANGO_SCALE);
  pango_font_description_set_weight(d, font.Bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, font.Italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  return d;
}

namespace {

// The logical extents of a text laid out in the font, wrapped at width points (-1: one line).
PangoRectangle MeasureText(const std::string& text, const FontSpec& font, double width) {
  MeasureState& m = Measure();
  // The control characters keep the flags apart from the family name: bold, italic and both give
  // three different keys. Underline is left out because the description does not carry it.
  // Whatever NewFontDescription comes to use from FontSpec must also enter this key, or two fonts
  // would share one cached entry.
  std::string key = font.Family + (font.Bold ? "\x01" : "") + (font.Italic ? "\x02" : "");
  // Indexing inserts a null entry on a miss, and the reference lets the next line fill it in
  // place.
  auto& desc = m.Fonts[{key, font.Size}];
  if (!desc) desc = NewFontDescription(font);
  std::string utf8 = Cp1252ToUtf8(text);
  pango_layout_set_font_description(m.Layout, desc);
  // Pango takes widths in 1/1024 of a unit, so 100.5 points become 102912. Exactly -1 means no
  // wrapping, hence a negative width is mapped to it before any scaling.
  pango_layout_set_width(m.Layout, width < 0 ? -1 : static_cast<int>(width * PANGO_SCALE));
  pango_layout_set_text(m.Layout, utf8.data(), static_cast<int>(utf8.size()));
  PangoRectangle logical;
  // Logical extents include the line height and the advance of spaces, so a trailing blank or a
  // line without ink still takes room; the ink rectangle is not asked for.
  pango_layout_get_extents(m.Layout, nullptr, &logical);
  return logical;
}

}  // namespace

// Scales the height back to points: 14336 Pango units are 14 points.
double MeasureWrappedText(const std::string& text, const FontSpec& font, double width) {
  return static_cast<double>(MeasureText(text, font, width).height) / PANGO_SCALE;
}

// Line breaks contained in the text still start new lines; the result is then the width of the
// widest one.
double MeasureTextWidth(const std::string& text, const FontSpec& font) {
  return static_cast<double>(MeasureText(text, font, -1).width) / PANGO_SCALE;
}

}  // namespace tb::report
