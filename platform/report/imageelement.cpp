/*
 * Turns an image element of a template into a drawing primitive. Compiling fixes the file
 * attribute as an expression; emitting evaluates it, loads the picture through a small cache of
 * decoded files and fits it into the element's box. The emitted item shares ownership of the
 * pixels with the cache, so an entry can be dropped while a page still shows its picture.
 */
#include "platform/report/imageelement.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <sys/stat.h>

#include <deque>
#include <tuple>

#include "platform/os/osfile.h"
#include "platform/report/reporterror.h"
#include "platform/report/template.h"
#include "platform/rtl/strutils.h"

namespace tb::report {

namespace {

struct CachedImage {
  std::string Path;
  // Size and MTimeNs are what stat gave at loading; when either differs later, the entry no longer
  // matches and the file is decoded again.
  int64_t Size = 0;
  int64_t MTimeNs = 0;
  std::shared_ptr<const ImageData> Image;
};

constexpr size_t kCacheSize = 8;
constexpr int64_t kMaxPixels = 40'000'000;  // 160 MB decoded; a signature or logo is far less

// The pixbuf's RGB(A) bytes as cairo's premultiplied ARGB32.
std::shared_ptr<const ImageData> FromPixbuf(GdkPixbuf* pb) {
  auto img = std::make_shared<ImageData>();
  img->Width = gdk_pixbuf_get_width(pb);
  img->Height = gdk_pixbuf_get_height(pb);
  int channels = gdk_pixbuf_get_n_channels(pb);
  int stride = gdk_pixbuf_get_rowstride(pb);
  bool alpha = gdk_pixbuf_get_has_alpha(pb);
  const guchar* pixels = gdk_pixbuf_read_pixels(pb);
  img->Argb.resize(static_cast<size_t>(img->Width) * static_cast<size_t>(img->Height));
  for (int y = 0; y < img->Height; ++y) {
    // Rows may be padded, so a row starts at y times the stride, not at y times width times
    // channels.
    const guchar* p = pixels + static_cast<ptrdiff_t>(y) * stride;
    for (int x = 0; x < img->Width; ++x, p += channels) {
      uint32_t a = alpha ? p[3] : 255;
      // Adding 127 rounds to nearest: c 200 at alpha 128 gives 25727 / 255 = 100. Alpha 255 leaves
      // c as it is.
      auto pre = [a](uint32_t c) { return (c * a + 127) / 255; };
      img->Argb[static_cast<size_t>(y) * static_cast<size_t>(img->Width) + static_cast<size_t>(x)] =
          (a << 24) | (pre(p[0]) << 16) | (pre(p[1]) << 8) | pre(p[2]);
    }
  }
  return img;
}

class ImageKind final : public IElementKind {
 public:
  std::string_view Name() const override { return "image"; }
  bool Accepts(std::string_view a) const override { return SameText(a, "file"); }

  void Compile(Element& e) const override {
    const Attr* file = nullptr;
    for (const auto& a : e.Attrs)
      if (SameText(a.Key, "file")) file = &a;
    if (!file || file->Form == AttrForm::Flag) throw ETemplateError(e.Line, "an image needs a file");
    // A quoted value is a constant file name; an unquoted one such as doc.sigfile is evaluated
    // anew at each Emit.
    e.Value = file->Form == AttrForm::Quoted ? Expr::Literal(Variant(file->Value))
                                             : Expr::Parse(file->Value, e.Line);
    if (e.W <= 0 || e.H <= 0) throw ETemplateError(e.Line, "an image needs a width and a height");
  }

  void Emit(const Element& e, double x, double y, IElementScope& scope,
            std::vector<Primitive>& out) const override {
    std::string name = Trim(FormatValue(scope.Evaluate(e.Value), "", scope.Settings()));
    if (name.empty()) return;
    std::shared_ptr<const ImageData> img;
    try {
      img = LoadImageFile(OSPath(name));
    } catch (const EReportError& ex) {
      throw ETemplateError(e.Line, ex.what());
    }
    // The smaller ratio makes both sides fit: 200 x 100 in a 40 x 15 box gives min(0.2, 0.15), so
    // 30 x 15 with 5 left on either side. LoadImageFile refuses empty pictures, which keeps the
    // divisors above zero.
    double scale = std::min(e.W / img->Width, e.H / img->Height);
    double w = img->Width * scale, h = img->Height * scale;
    out.emplace_back(ImageRun{x + (e.W - w) / 2, y + (e.H - h) / 2, w, h, std::move(img)});
  }
};

}  // namespace

std::shared_ptr<const ImageData> LoadImageFile(const std::string& path) {
  static std::deque<CachedImage> cache;  // UI thread only, like the reports
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
    throw EReportError("Image file " + path + " not found");
  int64_t mtime = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  for (const auto& c : cache)
    if (c.Path == path && c.Size == st.st_size && c.MTimeNs == mtime) return c.Image;
  // The size is read from the header first: a picture a page cannot use is not decoded.
  int width = 0, height = 0;
  // An unrecognised file gives no info and skips this check; the decoder below then reports it.
  // The cast makes the product 64-bit.
  if (gdk_pixbuf_get_file_info(path.c_str(), &width, &height) &&
      static_cast<int64_t>(width) * height > kMaxPixels)
    throw EReportError("Image file " + path + " is too large (" + std::to_string(width) + " x " +
                       std::to_string(height) + " pixels)");
  GError* error = nullptr;
  GdkPixbuf* pb = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (!pb) {
    std::string why = error ? error->message : "unknown format";
    if (error) g_error_free(error);
    throw EReportError("Image file " + path + " cannot be read: " + why);
  }
  std::shared_ptr<const ImageData> img = FromPixbuf(pb);
  // FromPixbuf has copied the pixels, so the pixbuf can go.
  g_object_unref(pb);
  if (img->Width <= 0 || img->Height <= 0) throw EReportError("Image file " + path + " is empty");
  // Failures throw before this point and are not remembered, so the next call tries the file
  // again.
  cache.push_front(CachedImage{path, st.st_size, mtime, img});
  // A hit does not move its entry, so the ninth load drops the one loaded longest ago.
  if (cache.size() > kCacheSize) cache.pop_back();
  return img;
}

std::unique_ptr<IElementKind> NewImageKind() { return std::make_unique<ImageKind>(); }

}  // namespace tb::report
