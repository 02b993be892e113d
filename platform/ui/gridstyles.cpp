/*
 * Holds the fixed table of grid display styles and finds entries in it by name. The table is built
 * on the first call of GridStyles and lives until the program ends. FindGridStyle walks that same
 * table and hands out pointers into it, so callers share the entries and own nothing.
 */
#include "platform/ui/gridstyles.h"

#include "platform/rtl/strutils.h"

namespace tb {

const std::vector<TGridStyle>& GridStyles() {
  // Each row gives name, background, text colour and bold. A new row needs a name no earlier row
  // has, because the search stops at the first match.
  static const std::vector<TGridStyle> styles = {
      {"cxStyle1", 0xA4C4EB, clDefault, false},
      {"cxStyle10", 0xA4C4EB, clDefault, false},
      {"cxStyle12", 0xA4C4EB, clDefault, false},
      {"cxStyle2", 0xD9EAF7, clBlack, false},
      {"cxStyleEven", 0xD9EAF7, clBlack, false},
      {"cxStyleOdd", clWhite, clBlack, false},
      {"cxStyle5", 0xFFFFE1, clBlack, false},
      {"cxStyle6", 0xFFFFE1, clNavy, true},
      {"cxStyle7", 0xF1EFE2, clDefault, false},
      {"cxStyle8", 0xFED547, clBlack, false},
      {"cxStyle11", 0xFED547, clBlack, false},
      {"cxStyleHeader", clOlive, clWhite, true},
      {"cxStyle13", 0xFFFFE1, clNavy, true},
      {"cxStyle14", 0x316AC5, clWhite, false},
      {"YellowOnBlack", clYellow, clDefault, false},
      {"AquaOnBlack", clDefault, clAqua, false},
      {"RedOnBlack", clBlack, clRed, true},
      {"WhiteOnBlack", clBlack, clWhite, true},
      {"YellowOnBlack2", clBlack, clYellow, true},
      {"LimeOnBlack", clBlack, clLime, true},
      {"BlackOnBlack", clBlack, clBlack, false},
      {"AquaOnBlack2", clBlack, clAqua, true},
      {"ManualChq", clBlack, clAqua, false},
      {"cxGroup", 0xA6CAF0, clBlack, true},
      {"LimeOnBlack2", clBlack, clLime, false},
      {"BlackOnRed", clRed, clDefault, false},
      {"BlackOnOrange", 0xFF7635, clDefault, false},
      {"cxStyleEvenBold", 0xD9EAF7, clBlack, true},
      {"cxStyleOddBold", clWhite, clBlack, true},
      {"BlackOnAqua", clAqua, clDefault, false},
      {"BlackOnLime", clLime, clDefault, false},
  };
  return styles;
}

const TGridStyle* FindGridStyle(std::string_view name) {
  for (const TGridStyle& s : GridStyles()) {
    // The loop variable must stay a reference: the address returned is that of the table's entry,
    // not of a copy that ends with the loop.
    if (SameText(s.Name, name)) return &s;
  }
  return nullptr;
}

}  // namespace tb
