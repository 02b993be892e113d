// One entry of the engine's locale list: a locale the engine can offer for ordering table text.
// Entries are made by LoadLocales (enginelocale.h) and owned by the engine's list; they do not
// change after the list is loaded.
#pragma once

#include <cstdint>
#include <string>

namespace tb {

class TDataEngine;

class TDataLocale {
public:
  explicit TDataLocale(TDataEngine* engine) : Engine(engine) {}

  TDataEngine* Engine;       // the engine whose list holds this entry
  uint32_t LocaleId = 0;     // 0 for "ANSI Standard"
  std::string Name;          // language name, at most 255 characters; "ANSI Standard" for 0
  std::string Abbreviation;  // abbreviated language name, at most 255 characters; "ANSI" for 0
};

}  // namespace tb
