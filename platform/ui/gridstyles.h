// The named display styles of the list views: a background, a text colour and boldness over the
// Verdana 8-point font. A style that assigns no background or text colour leaves the grid's own
// (clDefault). Forms pick one per row (TDBGrid::OnGetRowStyle) by name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/uitypes.h"

namespace tb {

struct TGridStyle {
  std::string Name;
  TColor Background = clDefault;
  TColor TextColor = clDefault;
  bool Bold = false;
  bool operator==(const TGridStyle&) const = default;
};

// Every named style (cxStyle1 ... BlackOnLime), in the repository's order.
const std::vector<TGridStyle>& GridStyles();
// A style by name (case-insensitive); null when unknown.
const TGridStyle* FindGridStyle(std::string_view name);

// The style-sheet roles and the style each uses.
struct TGridStyleSheet {
  std::string Background = "cxStyle1";
  std::string Content = "cxStyle2";
  std::string EvenRows = "cxStyleEven";
  std::string OddRows = "cxStyleOdd";
  std::string EvenRowsBold = "cxStyleEvenBold";  // rows TDBGrid::OnGetRowBold marks
  std::string OddRowsBold = "cxStyleOddBold";
  std::string Inactive = "cxStyle10";
  std::string IncSearch = "cxStyle11";
  std::string Selection = "cxStyle14";
  std::string FilterBox = "cxStyle5";
  std::string Footer = "cxStyle6";
  std::string Group = "cxStyle7";
  std::string GroupByBox = "cxStyle8";
  std::string Header = "cxStyleHeader";
  std::string Indicator = "cxStyle12";
  std::string Preview = "cxStyle13";
};

// Font of every grid style.
inline TFont GridStyleFont() { return TFont{"Verdana", 8, false, false, false, clWindowText}; }

}  // namespace tb
