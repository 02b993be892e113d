// The bond between one component and the Qt widget that shows it.
//
// A binding creates its widget as a child of the parent component's child area, re-reads the
// component's properties into the widget whenever the component reports a change (Apply), and
// turns the widget's mouse signals into the component's "user did X" entry points through the
// host's Dispatch. Keys never reach a widget: the front end's event filter hands every key
// press to the components (form.h routes it), so both front ends share one editing model and
// one event order; widgets only show what the components hold.
//
// While a binding writes into its widget (applying_), the widget's own signals are ignored, so
// showing a change never feeds back as a user action.
//
// Ownership: the front end owns the bindings (one per component on a shown form); Qt owns the
// widgets through their parents. A binding deletes its widget when it goes, and a widget
// deleted with its parent leaves the binding holding null (QPointer).
#pragma once

#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

#include "platform/ui/control.h"

class QLineEdit;

namespace tb {
class TPopupMenu;
}

namespace tb::qt {

class TBinding;

// What a binding asks of the front end.
class THost {
 public:
  virtual ~THost() = default;
  // Runs a user action on the control: a handler's exception is shown as an error message; then
  // new children get widgets, the focus follows the form, and a modal run may end.
  virtual void Dispatch(TControl& control, const std::function<void()>& action) = 0;
  virtual TBinding* BindingOf(const TControl* control) const = 0;
};

class TBinding {
 public:
  TBinding(THost& host, TControl& control);
  virtual ~TBinding();
  TBinding(const TBinding&) = delete;
  TBinding& operator=(const TBinding&) = delete;

  TControl& Control() const { return control_; }
  // The outer widget (geometry, visibility, state).
  QWidget* Widget() const { return widget_; }
  // Where the widgets of child components are placed.
  virtual QWidget* ChildArea() const { return widget_; }
  // The line editor that shows the component's text and caret (edit kinds), else null.
  virtual QLineEdit* LineEditor() const { return nullptr; }

  // Re-reads one group of properties; ApplyAll reads every group.
  void Apply(TChange what);
  void ApplyAll();
  // A child component's widget was made (a page control adds its tab).
  virtual void ChildAdded(TBinding& /*child*/) {}
  // Plain mouse clicks on the widget become UserClick / UserDblClick (kinds without a click
  // signal of their own: labels, panels, images, edits).
  virtual bool TakesPlainClicks() const { return false; }

 protected:
  // Must be called once by the kind's constructor.
  void SetWidget(QWidget* widget);
  // Kind-specific content: text, items, selection, value, look, rows (what names the group
  // that changed; a kind may re-read all of its content).
  virtual void ApplyContent(TChange /*what*/) {}
  // The group changes the kind handles itself (Bounds of a form, Visible of a tab sheet).
  virtual void ApplyBounds();
  virtual void ApplyVisible();
  virtual void ApplyStyle();
  // The palette role that carries the component's Color.
  virtual QPalette::ColorRole BackgroundRole() const { return QPalette::Window; }
  // Runs action as a user action unless the binding is writing into its widget.
  void User(const std::function<void()>& action);

  // Scope of a write into the widget: signals seen meanwhile are the binding's own.
  class TApplying {
   public:
    explicit TApplying(TBinding& b) : b_(b), was_(b.applying_) { b_.applying_ = true; }
    ~TApplying() { b_.applying_ = was_; }
    TApplying(const TApplying&) = delete;
    TApplying& operator=(const TApplying&) = delete;

   private:
    TBinding& b_;
    bool was_;
  };
  bool Applying() const { return applying_; }

  THost& host_;
  TControl& control_;

 private:
  QPointer<QWidget> widget_;
  bool applying_ = false;
};

// The binding of a component kind, its widget made inside parent (null for a form).
std::unique_ptr<TBinding> MakeBinding(THost& host, TControl& control, QWidget* parent);

// Kinds made in their own units.
std::unique_ptr<TBinding> MakeContainerBinding(THost& host, TControl& control, QWidget* parent);
std::unique_ptr<TBinding> MakeGridBinding(THost& host, TControl& control, QWidget* parent);
// The report preview's page area (qtpreview.cpp).
std::unique_ptr<TBinding> MakePageViewerBinding(THost& host, TControl& control, QWidget* parent);
std::unique_ptr<TBinding> MakeFormBinding(THost& host, TControl& form);

}  // namespace tb::qt
