/*
 * Fits extra rows around a browse form's list. The base layout runs first and is the starting
 * point: positions are recorded with the shift added, the form is sized for the lower rows, and
 * only then are the controls placed. Since each call starts from the base layout, the shift does
 * not add up over repeated calls. A later LayOutList, which SetListColumns and AddListButton also
 * run, lays the list out without the shift, so this has to come after them.
 */
#include "app/forms/batchbrowse.h"

#include <algorithm>
#include <vector>

#include "platform/ui/fieldrows.h"

namespace tb {

void PlaceBatchManagerControls(TBrowseForm& form, bool choosesBatch, const TBatchManagerControls& c) {
  // Called without a row count, so the list goes back to the default of 15 rows.
  form.LayOutList();
  const TFieldGrid g;
  const int shift = choosesBatch ? g.RowHeight + g.BlockGap : 0;
  // Where the base put the list and its buttons, before the form grows (a resize moves anchored
  // controls, so every place is set again once the size is final).
  struct TPlaced {
    TControl* Control;
    TBounds Bounds;
  };
  std::vector<TPlaced> placed;
  for (TControl* control : form.Controls()) {
    // Start is a button too, but it gets its place in the lower rows.
    if (control == &form.grdList || (dynamic_cast<TButton*>(control) != nullptr && control != &c.Start)) {
      placed.push_back({control, {control->Left(), control->Top() + shift, control->Width(), control->Height()}});
    }
  }
  const TBounds list{form.grdList.Left(), form.grdList.Top() + shift, form.grdList.Width(), form.grdList.Height()};
  TFieldGrid below = g;
  below.Top = list.Bottom() + g.BlockGap;
  const TFieldPlace valerror{.Row = 0, .Span = 2, .Caption = TCaptionPlace::Own};
  const TFieldPlace target{.Row = 1, .Width = TFieldWidth::Code};
  const TFieldPlace start{.Row = 1, .Column = 1, .Width = TFieldWidth::Short, .Caption = TCaptionPlace::Own};
  const TFieldPlace status{.Row = 2, .Caption = TCaptionPlace::Own};
  const TFieldPlace gauge{.Row = 2, .Column = 1, .Caption = TCaptionPlace::Own};
  const TClientSize need = GridClientSize(below, {valerror, target, start, status, gauge});
  // The width can only grow here, while the height becomes what the lower rows need.
  form.SetClientSize(std::max(form.ClientWidth(), need.Width), need.Height);

  for (const TPlaced& p : placed) p.Control->SetBounds(p.Bounds.Left, p.Bounds.Top, p.Bounds.Width, p.Bounds.Height);
  // Close stays at the foot of the button column, level with the list's bottom.
  form.cmdClose.SetTop(list.Bottom() - form.cmdClose.Height());
  if (choosesBatch) {
    const TFieldPlace box{.Width = TFieldWidth::Code};
    // Measured on g, not on below: the batch row takes the strip the list has moved out of.
    const TBounds label = LabelBounds(g, box), field = FieldBounds(g, box);
    c.BatchCaption.SetBounds(label.Left, label.Top, label.Width, label.Height);
    c.BatchBox.SetBounds(field.Left, field.Top, field.Width, field.Height);
    c.BatchDesc.SetBounds(field.Right() + g.LabelGap * 2, label.Top, list.Right() - field.Right(), g.LabelHeight);
  }
  auto place = [&](TControl& control, const TFieldPlace& p) {
    const TBounds b = FieldBounds(below, p);
    const bool text = dynamic_cast<TLabel*>(&control) != nullptr;
    control.SetBounds(b.Left, text ? b.Top + g.LabelDrop : b.Top, text ? list.Width : b.Width,
                      text ? g.LabelHeight : b.Height);
  };
  place(c.Valerror, valerror);
  place(c.Target, target);
  const TBounds targetLabel = LabelBounds(below, target);
  c.TargetCaption.SetBounds(targetLabel.Left, targetLabel.Top, targetLabel.Width, targetLabel.Height);
  place(c.Start, start);
  place(c.Status, status);
  // place gave this label the list's full width; the gauge shares its row, so the label is cut
  // back to its own column.
  c.Status.SetWidth(FieldBounds(below, status).Width);
  place(c.Gauge, gauge);
}

}  // namespace tb
