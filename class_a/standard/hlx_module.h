#pragma once

// Every library and program is compiled with HLX_MODULE set to its module word ("standard" for
// class_a/standard); header-inline code reports the module word of whoever compiles it.
#ifndef HLX_MODULE
#error "HLX_MODULE must name the module word of the code being compiled"
#endif
