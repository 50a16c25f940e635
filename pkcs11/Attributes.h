// SPDX-License-Identifier: Apache-2.0
// Building an object's attributes, handing them out with the length-query
// convention, and matching a search template against them.
#pragma once

#include <string>

#include "Token.h"

namespace p11 {

class AttributeList {
  public:
    explicit AttributeList(std::vector<Attribute>* attributes) : attributes_(attributes) {}
    void Bytes(CK_ATTRIBUTE_TYPE type, const p11::Bytes& value);
    void Bool(CK_ATTRIBUTE_TYPE type, bool value);
    void Ulong(CK_ATTRIBUTE_TYPE type, CK_ULONG value);
    // The storage attributes every object of the token has.
    void Common(const std::string& label, bool isPrivate);

  private:
    std::vector<Attribute>* attributes_;
};

// C_GetAttributeValue over one object: every entry of the template is
// answered (length, value, or CK_UNAVAILABLE_INFORMATION), the result is
// the last failure as the standard orders them.
CK_RV ReadAttributes(const TokenObject& object, CK_ATTRIBUTE_PTR attributes, CK_ULONG count);

// True when every entry of the template equals the object's attribute.
bool Matches(const TokenObject& object, const std::vector<Attribute>& search);

}  // namespace p11
