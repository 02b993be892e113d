// EDatabaseError: the refusal of a dataset-framework or component operation, and the texts the
// framework raises.
//
// The message is the whole text. A refusal raised for a component that has a name carries it in
// front: "tblSales: Cannot perform this operation on a closed dataset" (DatabaseError below);
// without a name, or without a component, the text stands alone. Engine errors derive from this
// class and add their code.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace tb {

class TComponent;

class EDatabaseError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The text, prefixed "%s: " with component->Name() when the component exists and has a name.
std::string DatabaseErrorText(std::string_view message, const TComponent* component);
// Raises EDatabaseError with DatabaseErrorText(message, component).
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
// As DatabaseError with the first "%s" of the template replaced by arg (MessageWithText).
[[noreturn]] void DatabaseErrorFmt(const char* messageTemplate, std::string_view arg,
                                   const TComponent* component = nullptr);

// Texts of the framework (one "%s" is a field, index, parameter or component name).
inline constexpr const char* SDataSetOpen = "Cannot perform this operation on an open dataset";
inline constexpr const char* SDataSetClosed = "Cannot perform this operation on a closed dataset";
inline constexpr const char* SDataSetEmpty = "Cannot perform this operation on an empty dataset";
inline constexpr const char* SDataSetReadOnly = "Cannot modify a read-only dataset";
inline constexpr const char* SNotEditing = "Dataset not in edit or insert mode";
inline constexpr const char* SCircularDataLink = "Circular datalinks are not allowed";
inline constexpr const char* SRecordNotFound = "Record not found";
inline constexpr const char* SBookmarkNotFound = "Bookmark not found";
inline constexpr const char* SFieldNotFound = "Field '%s' not found";
inline constexpr const char* SFieldReadOnly = "Field '%s' cannot be modified";
inline constexpr const char* SFieldRequired = "Field '%s' must have a value";
inline constexpr const char* SDataSetMissing = "Field '%s' has no dataset";
inline constexpr const char* SFieldTypeMismatch =
    "Type mismatch for field '%s', expecting: %s actual: %s";
inline constexpr const char* SFieldAccessError = "Cannot access field '%s' as type %s";
inline constexpr const char* SFieldValueError = "Invalid value for field '%s'";
inline constexpr const char* SFieldRangeError =
    "%s is not a valid value for field '%s'. The allowed range is %s to %s";
inline constexpr const char* SInvalidBoolValue = "'%s' is not a valid boolean value for field '%s'";
inline constexpr const char* SNotEditingField = "Field '%s' is not in edit mode";
inline constexpr const char* SDuplicateFieldName = "Duplicate field name '%s'";
inline constexpr const char* SFieldIndexError = "Field index out of range";
inline constexpr const char* SFieldNameMissing = "Field name missing";
inline constexpr const char* SInvalidFieldSize = "Invalid field size";
inline constexpr const char* SInvalidFieldKind = "Invalid FieldKind";
inline constexpr const char* SLookupInfoError = "Lookup information for field '%s' is incomplete";
inline constexpr const char* SUnknownFieldType = "Field '%s' is of an unknown type";
inline constexpr const char* SUnsupportedFieldType = "Field '%s' is of an unsupported type";
inline constexpr const char* SIndexNotFound = "Index '%s' not found";
inline constexpr const char* SDuplicateIndexName = "Duplicate index name '%s'";
inline constexpr const char* SNoIndexForFields = "No index for fields '%s'";
inline constexpr const char* SParameterNotFound = "Parameter '%s' not found";
inline constexpr const char* SDuplicateItemName = "Duplicate name '%s' in %s";
inline constexpr const char* SDataSourceChange = "DataSource cannot be changed";
inline constexpr const char* SNoDataSet = "No dataset";
inline constexpr const char* SConnectionClosed = "Cannot perform this operation on a closed connection";
inline constexpr const char* SNotImplemented = "Operation not supported by %s";
inline constexpr const char* SBlobStreamUnsupported = "Field '%s' has no BLOB stream";

}  // namespace tb
