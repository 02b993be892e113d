/*
 * Forms the text of a refusal and throws it: DatabaseErrorFmt fills the template and hands over to
 * DatabaseError, which throws what DatabaseErrorText returns, so the component prefix is added in
 * one place.
 */
#include "platform/db/dberror.h"

#include "platform/db/classes.h"
#include "platform/rtl/rtlerror.h"

namespace tb {

std::string DatabaseErrorText(std::string_view message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty())
    return component->Name() + ": " + std::string(message);
  return std::string(message);
}

void DatabaseError(std::string_view message, const TComponent* component) {
  throw EDatabaseError(DatabaseErrorText(message, component));
}

void DatabaseErrorFmt(const char* messageTemplate, std::string_view arg,
                      const TComponent* component) {
  DatabaseError(MessageWithText(messageTemplate, std::string(arg)), component);
}

}  // namespace tb
