// SPDX-License-Identifier: Apache-2.0
// PEM coding as the library exports it: plain base64 text (see Base64.h) with
// in/out lengths and the library's result codes. No card is needed.
#pragma once

#include <cstdint>

namespace vk {

// Encodes dataLen bytes into pem; *pemLen holds the capacity on entry and the
// number of characters written on success. No NUL is written.
//   53000  data or pem null, dataLen 0, pemLen null or *pemLen 0
//   51050  *pemLen below dataLen (a negative dataLen included)
//   51510  *pemLen holds the input length but not its base64 text (4 bytes,
//          capacity 4); *pemLen then holds the length it needs and nothing
//          is written
//   51640  any other encoding failure
int EncodePem(const std::uint8_t* data, int dataLen, char* pem, unsigned* pemLen);

// Decodes pemLen characters of pem into data; *dataLen holds the capacity on
// entry and the number of bytes written on success.
//   53000  pem or data null, pemLen 0, dataLen null or *dataLen 0
//   51050  text shorter than 4 characters (a negative pemLen included)
//   51510  the bytes do not fit; *dataLen then holds the length it needs
//   51650  any other decoding failure (a length that is not a multiple of 4)
int DecodePem(const char* pem, int pemLen, std::uint8_t* data, unsigned* dataLen);

}  // namespace vk
