/*
 * Defines the shared texts as statics inside their accessor functions, so that static initializers
 * elsewhere can call an accessor without depending on the order in which translation units are set
 * up. One macro takes the text as given. The other makes it from the accessor's own spelling, so
 * renaming such an accessor also changes the column name it returns.
 */
#include "oodb_persistence/CPrstConstants.h"

// An accessor for a constant text, built on its first call.
#define PRST_TEXT(accessor, value)                                                                                     \
    const std::string& accessor() {                                                                                    \
        static const std::string text(value);                                                                          \
        return text;                                                                                                   \
    }
// A link-table column, spelled as its accessor.
#define PRST_NAME(accessor) PRST_TEXT(accessor, #accessor)

// Each expansion is a function with its own static string; concurrent first calls still build it
// once, and callers may keep the returned reference while the program runs.
PRST_TEXT(LINK2MANY_TYPE_NAME, "CPrstLink2Many")
PRST_TEXT(LINK2ORDEREDMANY_TYPE_NAME, "CPrstLink2OrderedMany")
PRST_TEXT(LINKBYNAME_TYPE_NAME, "CPrstLinkByName")
PRST_TEXT(BILINKMANY2MANY_TYPE_NAME, "CPrstBiLinkMany2Many")
PRST_TEXT(BILINK2ORDEREDMANY_TYPE_NAME, "CPrstBiLink2OrderedMany")

PRST_NAME(SRC_ATTR_REF)
PRST_NAME(DEST_ATTR_REF)
PRST_NAME(SRC_ATTR_NAME)
PRST_NAME(DEST_ATTR_NAME)
PRST_NAME(DEST_NAME_KEY)
PRST_NAME(DEST_SEQ_KEY)
PRST_NAME(DEST_EXT_SEQ_KEY)
PRST_NAME(BI_SRC_REF)
PRST_NAME(BI_DEST_REF)

PRST_TEXT(LINK2MANY_SRC_REF_NAME, "link2many.src.ref_name")
PRST_TEXT(BILINK_SRC_REF_NAME, "bilink.src.ref_name")
PRST_TEXT(BILINK_DEST_REF_NAME, "bilink.dest.ref_name")
PRST_TEXT(GENERIC_ALL, "generic.all")

PRST_TEXT(LINK_CONDITION_SUFFIX, "_SC")
PRST_TEXT(CLASS_FIELD_SUFFIX, "_CL")
PRST_TEXT(UNDEFINED_NAME, "undefined")
PRST_TEXT(INDENT, "  ")
