#pragma once

#include "standard/CException.h"

#include <ace/Init_ACE.h>
#include <exception>
#include <iostream>

namespace hlx {

// The body of a program's main between ACE::init and ACE::fini: an exception that escapes it is written
// to standard error, and the program exits 1.
template <class F>
int guardedMain(F body) {
    ACE::init();
    int code = 1;
    try {
        code = body();
    } catch (const CException& e) {
        std::cerr << e.text() << std::endl;
    } catch (const std::exception& e) {
        std::cerr << e.what() << std::endl;
    }
    ACE::fini();
    return code;
}

} // namespace hlx
