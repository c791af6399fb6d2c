/*
 * Gives the abstract reply channel its virtual destructor, which adds nothing.
 */
#include "rconsole_base/CIDirectReplyProxy.h"

CIDirectReplyProxy::~CIDirectReplyProxy() = default;
