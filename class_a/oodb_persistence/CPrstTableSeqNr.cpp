/*
 * Defines the counter's virtual destructor; the counting itself is inline.
 */
#include "oodb_persistence/CPrstTableSeqNr.h"

CPrstTableSeqNr::~CPrstTableSeqNr() = default;
