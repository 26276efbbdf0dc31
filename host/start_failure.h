// SPDX-License-Identifier: MIT
// What a failed InitRemoteControl means, for the message a host prints.
#ifndef QUORLIN_HOST_START_FAILURE_H
#define QUORLIN_HOST_START_FAILURE_H

#include <windows.h>

#include <string>

// "0x80004005 (E_FAIL): no receiver device is installed, ..." for the results the library
// documents; other results carry the system's text where it has one.
std::string DescribeStartFailure(HRESULT result);

#endif
