// TfrmShipdet: adds (1000630), changes (1000635) or displays (1000640) one shipping address of
// the debtor the party form edits, in that form's list (shiplist.h). Every field but the
// identity numbers must be filled, the code must be unique within the debtor, one of TIN, I/C
// number and passport number is required and the telephone must be a valid number. Save puts the
// address into the list (nothing reaches arship before the party is saved); in add mode the
// dialog stays open for the next address.
//
// Ownership: borrows the open party form's list, which outlives the dialog. User-interface thread.
#pragma once

#include <string>

#include "app/forms/entryform.h"
#include "documents/shiplist.h"
#include "platform/ui/buttons.h"
#include "platform/ui/containers.h"
#include "platform/ui/edits.h"
#include "platform/ui/fieldrows.h"

namespace tb::documents {

class TfrmShipdet : public TEntryForm {
 public:
  TfrmShipdet();

  TGroupBox grpShip{this, "grpShip"};
  TEdit edtShipcode{&grpShip, "edtShipcode"};
  TEdit edtShipdesc{&grpShip, "edtShipdesc"};
  TEdit edtShipbrnno{&grpShip, "edtShipbrnno"};
  TEdit edtShiptin{&grpShip, "edtShiptin"};
  TEdit edtShipicno{&grpShip, "edtShipicno"};
  TEdit edtShippassportno{&grpShip, "edtShippassportno"};
  TEdit edtShipadd1{&grpShip, "edtShipadd1"};
  TEdit edtShipadd2{&grpShip, "edtShipadd2"};
  TEdit edtShipadd3{&grpShip, "edtShipadd3"};
  TEdit edtShipcp{&grpShip, "edtShipcp"};
  TEdit edtShiptel{&grpShip, "edtShiptel"};
  TButton cmdPrior{this, "cmdPrior"};
  TButton cmdNextRow{this, "cmdNextRow"};
  TButton cmdOK{this, "cmdOK"};
  TButton cmdCancel{this, "cmdCancel"};
  TFieldSet fields;

  void cmdOKClick();
  // An address was put into the list during this run.
  bool SavedAny() const { return savedAny_; }

 protected:
  void FirstShow() override;

 private:
  void LoadAddress(const TShipAddress& a);
  void AppendDefault();
  TShipAddress Collected() const;
  void RunIdentity();
  void Move(int step);
  std::string IdentityMessage() const;

  TShipList* list_ = nullptr;
  int index_ = -1;  // the row changed or shown; -1 while adding
  int32_t record_ = 0;
  bool savedAny_ = false;
};

}  // namespace tb::documents
