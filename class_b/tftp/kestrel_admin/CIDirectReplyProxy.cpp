#include "kestrel_admin/CIDirectReplyProxy.h"

CIDirectReplyProxy::~CIDirectReplyProxy() = default;
