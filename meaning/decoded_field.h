// One field of a message's parameters, as the decoder names it: the rows of
// -x and the fields an annotated trace line carries.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DecodedField {
    std::string parameter;  // "wParam" or "lParam"
    std::string bits;       // the bits it takes, low first: "0-15", "16-31", "0-63"
    std::string field;      // what the field is: "width", "keys", "id", "code"
    std::string value;      // as a trace would print it: "0x0065", "-3", "120"
    std::string meaning;    // names of its value ("MK_LBUTTON|MK_SHIFT"), a pointer's target, "unused"
    unsigned firstBit = 0;  // bits as numbers: the field is (parameter >> firstBit) up to lastBit
    unsigned lastBit = 0;
    std::uint64_t raw = 0;  // the field's bits, shifted down
    bool flagged = false;   // a reserved or unused field, or bits above the packing, that are not zero
};

// A message's parameters, field by field, in the order wParam then lParam,
// each parameter's fields from its low bits up.
struct DecodedParameters {
    bool decoded = false;             // false: no known packing for the message
    std::vector<DecodedField> fields;
    std::string namesFrom;            // where the constants' names came from: "headers" or "built-in"
    std::string message;              // the name the message was decoded as; empty when no name has a packing
};
