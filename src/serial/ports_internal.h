// Shared by the files of the port table; not for drivers.
#pragma once
#include <string>
#include <string_view>

#include "serial/ports.h"

namespace portsin {

void Say(std::string_view s);           // one message to the message area
PortObject* ObjectOf(int port);         // null when the port has no object
PortObject* OpenObject(int port);       // PortIsOpen, then its object; null when not open
std::string Number(int v);

}  // namespace portsin
