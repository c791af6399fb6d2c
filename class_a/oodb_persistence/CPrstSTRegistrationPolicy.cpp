/*
 * Defines the virtual destructor out of line; the policy holds no state.
 */
#include "oodb_persistence/CPrstSTRegistrationPolicy.h"

CPrstSTRegistrationPolicy::~CPrstSTRegistrationPolicy() = default;
