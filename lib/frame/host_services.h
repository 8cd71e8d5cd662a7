// The host run time's services as the library calls them: each one is
// looked up by its slot in the run time's table at the moment of the call
// (a list stored into an array looks up its three services once, when it
// begins), so a host may replace any of them.
#pragma once

#include <cstdint>

#include "pelko_host.h"

namespace pelko {

HostString HostCreateTempString(const char* bytes, uint16_t length);
void HostSetErrorMessage(int16_t code, const char* message);
void HostRaiseError(int16_t code);
uint32_t HostArrayBounds(HostArray array, int16_t dimension);
HostElement HostArrayElement(HostArray array, int16_t count, const int16_t* indices);
uint16_t HostResizeString(HostElement element, uint16_t length);
uint16_t HostAssignString(const HostElement* element, const char* bytes, uint16_t length);

// The three services that store a name into an element, looked up once for
// a whole list (a host installs its services before it calls), and the
// calls through them; an empty slot fails as above.
struct ElementServices {
    HostArrayElementFn element;
    HostResizeStringFn resize;
    HostAssignStringFn assign;
};
ElementServices LookUpElementServices();
HostElement HostArrayElement(const ElementServices& services, HostArray array, int16_t count, const int16_t* indices);
uint16_t HostResizeString(const ElementServices& services, HostElement element, uint16_t length);
uint16_t HostAssignString(const ElementServices& services, const HostElement* element, const char* bytes,
                          uint16_t length);

}  // namespace pelko
