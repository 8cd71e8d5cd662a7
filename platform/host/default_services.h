// The default run time's services, one per slot of the service table.
#pragma once

#include "pelko_host.h"

namespace host {

// Codes that the string and array services return.
constexpr uint16_t kInvalidArgument = 5;
constexpr uint16_t kOutOfMemory = 7;
constexpr uint16_t kSubscriptOutOfRange = 9;

// A slot-79 result that reads as failure: upper 16 bits exactly 1.
constexpr HostString kCreateStringFailed = 0x00010000u;

HostString CreateTempString(const char* bytes, uint16_t length);
void SetErrorMessage(int16_t code, const char* message);
void RaiseError(int16_t code);
uint32_t ArrayBounds(HostArray array, int16_t dimension);
HostElement ArrayElement(HostArray array, int16_t count, const int16_t* indices);
uint16_t ResizeString(HostElement element, uint16_t length);
uint16_t AssignString(const HostElement* element, const char* bytes, uint16_t length);

}  // namespace host
