// Custom SQL function declarations: the engine component's Functions collection.
//
// An application declares a function by name, result type and parameter types; when the engine
// starts it asks for the declarations (BuildDeclarations) and from then on accepts calls of those
// names in SQL and filter expressions, evaluated through the engine component's OnCustomFunction
// event. Declarations are fixed while the engine runs: every change is refused then with "Cannot
// perform this operation when the engine is active".
//
// Ownership: the engine component owns its TTabraFunctions; the collection owns its functions and
// each function its TTabraFunctionParams. Used from the thread that owns the engine component.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/components/tabratypes.h"
#include "platform/db/classes.h"
#include "platform/db/dbtypes.h"

namespace tb {

class TTabraEngine;
class TTabraFunction;

inline constexpr const char* SFunctionNotFound = "Function '%s' not found";
inline constexpr const char* SNoFunctionResultType = "No function result type for function '%s'";
inline constexpr const char* SFunctionParamTypeMissing =
    "Function parameter data type missing for function '%s'";
inline constexpr const char* STooManyFunctionParams =
    "Too many parameters for function '%s' (at most 64)";

class TTabraFunctionParam : public TCollectionItem {
public:
  explicit TTabraFunctionParam(TCollection* collection) : TCollectionItem(collection) {}
  std::string ClassName() const override { return "TTabraFunctionParam"; }

  TFieldType DataType() const { return dataType_; }
  void SetDataType(TFieldType value);
  void Assign(const TPersistent* source) override;

private:
  TFieldType dataType_ = ftUnknown;
};

class TTabraFunctionParams : public TCollection {
public:
  explicit TTabraFunctionParams(TTabraFunction* owner);
  std::string ClassName() const override { return "TTabraFunctionParams"; }

  TTabraFunction* Owner() const { return owner_; }
  TTabraFunctionParam* Items(int index) const;
  TTabraFunctionParam* Add() { return static_cast<TTabraFunctionParam*>(TCollection::Add()); }
  // Refused while the engine is active.
  void Assign(const TPersistent* source) override;

protected:
  void AssignTo(TPersistent* dest) const override;

private:
  TTabraFunction* owner_;
};

class TTabraFunction : public TCollectionItem {
public:
  explicit TTabraFunction(TCollection* collection);
  std::string ClassName() const override { return "TTabraFunction"; }

  // Name and ResultType are those of the first function of the same name in the collection
  // (this one unless an earlier function has the name); "different" compares case-sensitively.
  const std::string& Name() const;
  void SetName(const std::string& value);
  TFieldType ResultType() const;
  void SetResultType(TFieldType value);
  TTabraFunctionParams& Params() { return params_; }
  const TTabraFunctionParams& Params() const { return params_; }
  void SetParams(const TTabraFunctionParams& value);
  // From a TTabraFunction: ResultType, Name, then the parameters.
  void Assign(const TPersistent* source) override;

protected:
  std::string GetDisplayName() const override;

private:
  friend class TTabraFunctions;
  // The first function of this one's name; cached until the collection changes.
  TTabraFunction& Reference() const;

  mutable TTabraFunction* reference_ = nullptr;
  std::string name_;
  TFieldType resultType_ = ftUnknown;
  TTabraFunctionParams params_;
};

class TTabraFunctions : public TCollection {
public:
  explicit TTabraFunctions(TTabraEngine* engine);
  std::string ClassName() const override { return "TTabraFunctions"; }

  TTabraEngine* Engine() const { return engine_; }
  TTabraFunction* Items(int index) const;
  TTabraFunction* Add() { return static_cast<TTabraFunction*>(TCollection::Add()); }
  // The first function of that name (case ignored), or null.
  TTabraFunction* FindFunction(const std::string& name) const;
  // As FindFunction; "Function '%s' not found" when there is none.
  TTabraFunction& FunctionByName(const std::string& name) const;
  // Refused while the engine is active.
  void Assign(const TPersistent* source) override;

  // One declaration per function, in order, appended to `out`; answers the count. Raises "No
  // function result type ...", "Function parameter data type missing ..." or "Too many
  // parameters ..." naming the function; what was appended before stays for the caller.
  uint16_t BuildDeclarations(std::vector<TCustomFunctionDef>& out) const;

  // Refuses a change while the engine is active (not while it is being read from a form).
  void CheckChangeAllowed() const;

protected:
  void AssignTo(TPersistent* dest) const override;
  // Forgets every function's cached reference.
  void Update(TCollectionItem* item) override;

private:
  TTabraEngine* engine_;  // owner
};

}  // namespace tb
