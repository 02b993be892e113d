// The engine's locale list and the format settings of a locale.
//
// The list (TDataEngine::Locales) is filled once by LoadLocales right after the engine object is
// made and read without locks afterwards. Entry 0 is always "ANSI Standard" (id 0, "ANSI"): plain
// byte order and the fixed formats below. The other entries are the locales of a fixed table of
// locale ids that this system can collate (IsLocaleInstalled), sorted by name.
//
// There are no process-wide format settings: a locale's formats are a TFormatSettings value that
// the caller keeps and passes to every conversion. Code that once swapped the process settings
// (the upgrade of old tables converts text in the table's formats) asks GetLocaleFormats for the
// table's locale and uses that value for the conversions; nothing has to be saved or restored.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/storage/engine/datalocale.h"
#include "platform/rtl/formatsettings.h"

namespace tb {

class TDataEngine;

// Fills engine.Locales (cleared first).
void LoadLocales(TDataEngine& engine);
// Frees every entry, last first.
void ClearLocales(TDataEngine& engine);

// True for 0 and for every locale id this system can collate.
bool IsValidLocaleId(uint32_t localeId);
// True when an entry's name equals `name` ignoring case.
bool LocaleNameExists(const TDataEngine& engine, std::string_view name);
// Id of the first entry whose name equals `name` ignoring case; 0 when none (so "ansi standard"
// and an unknown name both give 0: LocaleNameExists tells them apart).
uint32_t LocaleIdOfName(const TDataEngine& engine, std::string_view name);
// The first entry with this id; entry 0 ("ANSI Standard") when none has it. The list must have
// been loaded.
const TDataLocale& FindLocaleEntry(const TDataEngine& engine, uint32_t localeId);
// The order table of the first entry with this id; that of entry 0 (the identity) when none has
// it. Built on first use, safe to ask from several threads.
const TOrderTable& GetLocaleOrder(const TDataEngine& engine, uint32_t localeId);
// Two entries by name, case-sensitively under the locale-aware text comparison the list is
// sorted with; -1, 0 or 1.
int CompareLocaleNames(const TDataLocale& a, const TDataLocale& b);

// The formats of a locale. Locale 0 gives fixed values, the same on every machine; any other
// locale the system's defaults for it (no user customisation), with the usual English values
// where the system has none.
TFormatSettings GetLocaleFormats(uint32_t localeId);

}  // namespace tb
