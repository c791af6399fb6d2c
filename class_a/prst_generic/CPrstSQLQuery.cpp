/*
 * Keeps a query definition, made of where templates, typed arguments and target classes, and turns
 * it into the text of an SQL where clause. fromString() fills the definition and checks that
 * templates and arguments fit together. whereClause() then runs four steps, each fed by the one
 * before: find the given values, format them by type, place them in the template for the class,
 * and add the modification-time window. The argument list m_args drives both the checks and the
 * first and third steps. The templates live in one column as key=value lines and are parsed again
 * when needed.
 */
#include "prst_generic/CPrstSQLQuery.h"

#include "extended/escape_line_feeds.h"
#include "oodb/CDBConditionText.h"
#include "oodb/CDBFieldType.h"
#include "oodb/CDBFormalFieldType.h"
#include "oodb_persistence/CPrstContext.h"
#include "oodb_persistence/CPrstController.h"
#include "oodb_persistence/CPrstDBSession.h"
#include "oodb_persistence/CPrstException.h"
#include "oodb_persistence/CPrstFormat.h"
#include "prst_generic/CPrstGenericNames.h"
#include "prst_generic/CPrstResourceTranslator.h"
#include "prst_generic/CWhereTemplate.h"
#include "standard/CException.h"
#include "standard/CNumberConversion.h"
#include "standard/CTimeT.h"
#include "standard/hlx_text.h"

#include <memory>

namespace {
const char* const kQueryString = "[__DB_TYPE_STRING__]";

// Blanks around a token are dropped so that "id : type , name : type" reads like the compact form.
// Line feeds are not touched.
void trimBlanks(std::string& text) {
    hlx::ltrimSet(text, " \t");
    hlx::rtrimSet(text, " \t");
}
} // namespace

std::string CPrstSQLQuery::classNameConstant() {
    return SQL_QUERY_CLASS_NAME();
}

std::string CPrstSQLQuery::consoleClassName() {
    return SQL_QUERY_OBJECT_NAME();
}

const std::string& CPrstSQLQuery::QUERY_GROUPS_NAME() {
    return CPrstSQLQueryGroup::queryEndName();
}

const std::string& CPrstSQLQuery::tableName() {
    return SQL_QUERY_TABLE_NAME();
}

const std::string& CPrstSQLQuery::QUERY_ARGS_NAME() {
    static const std::string name("QUERY_ARGS");
    return name;
}

const std::string& CPrstSQLQuery::TARGET_CLASSES_NAME() {
    static const std::string name("TARGET_CLASSES");
    return name;
}

const std::string& CPrstSQLQuery::TAG_NAME() {
    static const std::string name("TAG");
    return name;
}

const std::string& CPrstSQLQuery::WHERE_TEMPLATE() {
    static const std::string name("where_template");
    return name;
}

const std::string& CPrstSQLQuery::MOD_TIME_INTERVAL_KEY() {
    static const std::string name("q.mod_time_interval");
    return name;
}

CPrstID CPrstSQLQuery::_linkID(const std::string& linkClass, const std::string& linkTable) {
    return CPrstID(linkClass, false, CPrstSimpleID(linkTable, -1));
}

CPrstSQLQuery::CPrstSQLQuery(CPrstContext* context, bool persistent)
    : CPrstSecuredQuery(context, classNameConstant(), false, tableName(), tableName(), persistent),
      m_argFactory(contextSession()), m_targetFactory(contextSession()),
      m_name("NAME", kQueryString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kQueryString, tableName(), std::string(), this),
      m_whereClause("WHERE_CLAUSE", kQueryString, tableName(), std::string(), this),
      m_tag(TAG_NAME(), kQueryString, tableName(), std::string(), this),
      m_args(QUERY_ARGS_NAME(), tableName(), _linkID(arg_link_t::classNameConstant(), SQL_ARG_LINKS_TABLE_NAME()), this,
             SQL_ARG_LINKS_TABLE_NAME(), std::string()),
      m_targets(TARGET_CLASSES_NAME(), tableName(),
                _linkID(target_link_t::classNameConstant(), SQL_TARGET_LINKS_TABLE_NAME()), this,
                SQL_TARGET_LINKS_TABLE_NAME(), std::string()),
      m_groups(this, tableName()) {
    _init();
}

CPrstSQLQuery::CPrstSQLQuery(CPrstContext* context, const CPrstID& id, bool persistent)
    : CPrstSecuredQuery(context, id, tableName(), persistent), m_argFactory(contextSession()),
      m_targetFactory(contextSession()), m_name("NAME", kQueryString, tableName(), std::string(), this),
      m_description("DESCRIPTION", kQueryString, tableName(), std::string(), this),
      m_whereClause("WHERE_CLAUSE", kQueryString, tableName(), std::string(), this),
      m_tag(TAG_NAME(), kQueryString, tableName(), std::string(), this),
      m_args(QUERY_ARGS_NAME(), tableName(), _linkID(arg_link_t::classNameConstant(), SQL_ARG_LINKS_TABLE_NAME()), this,
             SQL_ARG_LINKS_TABLE_NAME(), std::string()),
      m_targets(TARGET_CLASSES_NAME(), tableName(),
                _linkID(target_link_t::classNameConstant(), SQL_TARGET_LINKS_TABLE_NAME()), this,
                SQL_TARGET_LINKS_TABLE_NAME(), std::string()),
      m_groups(this, tableName()) {
    _init();
}

// The attributes are rebuilt with this query as their owner. The two factories are made anew from
// the session, because they serve the session's class registry and hold nothing of the other
// query.
CPrstSQLQuery::CPrstSQLQuery(const CPrstSQLQuery& other)
    : CPrstSecuredQuery(other), m_argFactory(contextSession()), m_targetFactory(contextSession()),
      m_name(other.m_name, this), m_description(other.m_description, this),
      m_whereClause(other.m_whereClause, this), m_tag(other.m_tag, this), m_args(other.m_args, this),
      m_targets(other.m_targets, this), m_groups(other.m_groups, this) {
    _init();
}

CPrstSQLQuery::~CPrstSQLQuery() = default;

void CPrstSQLQuery::_init() {
    // The link, argument and target classes are registered before the lists are set up, so that
    // the session knows them by name once links are handled.
    _registerPrototypes();
    // Arguments and targets are the query's own: they go with their links.
    m_args.setRemoveDestinations(true);
    m_targets.setRemoveDestinations(true);
    m_groups.init();
    _setAttrsState(true);
}

// Each only when absent: the first registration of a name in the session stays.
void CPrstSQLQuery::_registerPrototypes() {
    CPrstDBSession* session = contextSession();
    CPrstUserClassFactory<arg_link_t>(session).registerPrototype(arg_link_t::classNameConstant(),
                                                                 hlx::CType2Type<arg_link_t>());
    // newArgument() later asks this same factory for a record under this class name, so the two
    // calls must use the same name. The target factory below works the same way with newTarget().
    m_argFactory.registerPrototype(CPrstSQLArg::classNameConstant(), hlx::CType2Type<CPrstSQLArg>());
    CPrstUserClassFactory<target_link_t>(session).registerPrototype(target_link_t::classNameConstant(),
                                                                    hlx::CType2Type<target_link_t>());
    m_targetFactory.registerPrototype(CPrstSQLTarget::classNameConstant(), hlx::CType2Type<CPrstSQLTarget>());
    using group_link_t = CPrstSQLQueryGroup::link_t;
    CPrstUserClassFactory<group_link_t>(session).registerPrototype(group_link_t::classNameConstant(),
                                                                   hlx::CType2Type<group_link_t>());
}

// In this order, nothing undone when a later step fails: "oid" sets the unique id; "name" and "tag"
// are required, "description" is optional; the where templates are replaced (none without their
// keys); "args" replaces the arguments; every argument must stand in a template; "target_classes"
// ("*" when absent) replaces the targets; "domains" the memberships; "groups" the groups; "mod_time".
bool CPrstSQLQuery::fromString(const std::string& text) {
    // A line feed ends a pair, so a where template has to fit on one line of this text.
    const hlx::CStringMap pairs(text, "\n", 0, false);
    const auto refuse = [&](const hlx::CMessage& reason) {
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstSQLQuery::string"),
                                       HLX_MSG("Failed to set a query record from text."), reason);
    };
    if (pairs.exists("oid"))
        setOID(pairs.getLong("oid"));
    if (pairs.get("name", std::string()).empty())
        refuse(HLX_MSG("Missing 'name' key."));
    setName(pairs.get("name"));
    if (pairs.exists("description"))
        setDescription(pairs.get("description"));
    if (pairs.get("tag", std::string()).empty())
        refuse(HLX_MSG("Missing 'tag' key."));
    setTag(pairs.get("tag"));
    // The templates are set before the arguments because the check that follows compares the two,
    // and both must be the new ones by then.
    _setWhereTemplates(pairs);
    if (pairs.exists("args"))
        setArguments(pairs.get("args"));
    // Runs even when the text has no "args" key: arguments kept from before must still stand in
    // the templates that were just set.
    _validateWhereClause();
    if (!_balancedTemplates())
        refuse(HLX_MSG("Unbalanced parentheses."));
    setTargetClasses(pairs.exists("target_classes") ? pairs.get("target_classes") : std::string("*"));
    if (pairs.exists("domains"))
        _record().fromString(pairs.get("domains"));
    if (pairs.exists("groups"))
        _groups(pairs.get("groups"));
    if (pairs.exists("mod_time")) {
        hlx::CTimeT time(0);
        time.set(pairs.get("mod_time"));
        setModTime(time);
    }
    return true;
}

void CPrstSQLQuery::commit(int32_t mode, int32_t dbMode) {
    // Group rights are checked before the base commit writes the query, so a group that the token
    // may not write stops the call early.
    if (hasAccessToken())
        m_groups.checkCommit(accessToken());
    CPrstSecuredQuery::commit(mode, dbMode);
}

std::string CPrstSQLQuery::string() const {
    auto& self = const_cast<CPrstSQLQuery&>(*this);
    hlx::CStringMap pairs(false);
    pairs.set("oid", uniqueID());
    pairs.set("mod_time", modTime().value().dateUTC());
    pairs.set("name", name());
    pairs.set("description", description());
    pairs.set("tag", tag());
    // The templates become top-level keys of the text, where_template and
    // where_template_<class_name>, which is the form that _setWhereTemplates() looks for when the
    // text is read back.
    _addWhereTemplates(pairs);
    pairs.set("target_classes", self.targetClassList());
    pairs.set("domains", _record().string());
    pairs.set("groups", self._groupsText());
    pairs.set("args", self._argumentsText());
    return pairs.string();
}

// The prefixes T, SQT and SQA are table aliases, so a select that uses the result must give its
// tables these aliases. Properties not handled here are left to the base class.
std::string CPrstSQLQuery::columnRef(const std::string& property) const {
    if (property == WHERE_TEMPLATE())
        return "T.WHERE_CLAUSE";
    if (property == "target_classes")
        return "SQT.NAME";
    if (property == "args")
        return "SQA.NAME";
    return CPrstSecuredQuery::columnRef(property);
}

// "*" stands for every class and needs no lookup. Without a session no other name counts as known.
bool CPrstSQLQuery::_isKnownClassName(const std::string& className) const {
    const CPrstDBSession* session = contextSession();
    return className == "*" || (session != nullptr && session->hasObjectName(className));
}

// Returns true or raises; it does not return false. Example: for "where_template_role" the prefix
// takes 15 characters and "role" is looked up among the session's class names. A key such as
// "where_templates" lacks the underscore after the common part and is refused.
bool CPrstSQLQuery::_validateWhereTemplName(const std::string& key) {
    static const std::string prefix = WHERE_TEMPLATE() + "_";
    if (key.compare(0, prefix.size(), prefix) == 0 && _isKnownClassName(key.substr(prefix.size())))
        return true;
    hlx::raise<CPrstException<15>>(
        HLX_SITE("CPrstSQLQuery::_validateWhereTemplName"), HLX_MSG("Failed to set a query record from text."),
        HLX_MSG("Illegal override '%1', should be where_template_<class_name>, available class_names = %2.")
            .push(key)
            .push(contextSession()->prototypeList()));
}

void CPrstSQLQuery::_setWhereTemplates(const hlx::CStringMap& pairs) {
    // The templates are collected here and stored after the loop, so an illegal override raises
    // while the old templates are still in place. With no template key in the text, an empty set
    // is stored.
    hlx::CStringMap templates(false);
    for (const auto& [key, value] : pairs) {
        std::string trimmed = key;
        hlx::ltrimSet(trimmed, " \t");
        // Keys that do not begin with where_template belong to other parts of the record and are
        // passed over. One that does begin so must be the plain key or a valid override.
        if (trimmed.compare(0, WHERE_TEMPLATE().size(), WHERE_TEMPLATE()) != 0)
            continue;
        if (trimmed != WHERE_TEMPLATE())
            _validateWhereTemplName(trimmed);
        templates.set(key, value);
    }
    setWhereClauseText(templates.string());
}

void CPrstSQLQuery::_addWhereTemplates(hlx::CStringMap& pairs) const {
    for (const auto& [key, value] : hlx::CStringMap(whereClauseText(), "\n", 0, false))
        pairs.set(key, value);
}

// The override for the class wins over the plain where_template, even when the override's text is
// empty, because its presence decides. With neither key the result is an empty template, which is
// no error here.
std::string CPrstSQLQuery::_whereTemplate(const std::string& className) const {
    const hlx::CStringMap templates(whereClauseText(), "\n", 0, false);
    const std::string override = WHERE_TEMPLATE() + "_" + className;
    if (templates.exists(override))
        return templates.get(override);
    return templates.get(WHERE_TEMPLATE(), std::string());
}

// Searches the whole where text, overrides included, so an argument that stands in just one
// class's template passes. _createWhereClause() is stricter: the template it chooses must hold
// every argument.
void CPrstSQLQuery::_validateWhereClause() {
    const std::string& text = whereClauseText();
    CWhereTemplate templates(text);
    for (auto it = m_args.begin(); it != m_args.end(); ++it) {
        const std::string name = it.dest()->name();
        if (!templates.take({name}))
            hlx::raise<CPrstException<14>>(HLX_SITE("CPrstSQLQuery::_validateWhereClause"),
                                           HLX_MSG("Failed to validate SQL where clause."),
                                           HLX_MSG("Unable to resolve parameter '%1' in '%2'.")
                                               .push("[" + name + "]")
                                               .push(hlx::escapeLineFeeds(text)));
    }
}

// A template that closes more than it opens would close the parentheses that a select or the
// modification-time window puts around the where text; judged as the where text will read, with the
// escapes processed.
bool CPrstSQLQuery::_balancedTemplates() {
    // Each template is judged by itself, so a surplus in one cannot be offset by a lack in
    // another.
    for (const auto& [key, text] : hlx::CStringMap(whereClauseText(), "\n", 0, false)) {
        CWhereTemplate chosen(text);
        // The result of take() is not used: an argument may be absent from this template, and
        // _validateWhereClause() has already made sure that it stands somewhere.
        for (auto it = m_args.begin(); it != m_args.end(); ++it)
            chosen.take({it.dest()->name()});
        if (!CDBConditionText::balanced(chosen.skeleton()))
            return false;
    }
    return true;
}

// Reads "name:type" entries separated by commas. "id:a, tag : b" gives the pairs id/a and tag/b.
// The old arguments go before the first entry is read, so an entry that is refused leaves the list
// with just the entries ahead of it. An empty text leaves no arguments.
void CPrstSQLQuery::setArguments(const std::string& text) {
    _clearArgs();
    std::string rest = text;
    while (!rest.empty()) {
        std::string name;
        std::string type;
        hlx::next_token(rest, ':', name);
        hlx::next_token(rest, ',', type);
        trimBlanks(name);
        trimBlanks(type);
        addArgument(name, type);
    }
}

CPrstSQLQuery::arg_ptr_t CPrstSQLQuery::addArgument(const std::string& name, const std::string& type) {
    arg_ptr_t argument = newArgument(name, type);
    // The list key is the argument's own name. _argument() finds arguments by this key, so
    // renaming an argument without inserting it again would break the lookup.
    m_args.insert(name, argument);
    return argument;
}

// Produces the form that setArguments() reads, such as "id:a,tag:b"; no arguments give an empty
// text.
std::string CPrstSQLQuery::_argumentsText() {
    std::string text;
    for (auto it = m_args.begin(); it != m_args.end(); ++it) {
        const arg_ptr_t argument = it.dest();
        text += (text.empty() ? "" : ",") + argument->name() + ":" + argument->argType();
    }
    return text;
}

// All names are checked before the old targets are cleared, so one unknown name leaves the targets
// as they were. Names are not compared with each other: a repeated one makes two targets.
void CPrstSQLQuery::setTargetClasses(const std::string& text) {
    std::vector<std::string> names;
    std::string rest = text;
    std::string name;
    while (hlx::next_token(rest, ',', name)) {
        trimBlanks(name);
        if (!_isKnownClassName(name))
            hlx::raise<CPrstException<15>>(
                HLX_SITE("CPrstSQLQuery::string"), HLX_MSG("Failed to set a query record from text."),
                HLX_MSG("Illegal target class name '%1', should be a comma-delimited list of '%2' class names.")
                    .push(name)
                    .push(contextSession()->prototypeList()));
        names.push_back(name);
    }
    _clearTargets();
    for (const std::string& target : names)
        addTargetClass(target);
}

void CPrstSQLQuery::addTargetClass(const std::string& className) {
    m_targets.push_back(newTarget(className));
}

std::string CPrstSQLQuery::targetClassList() {
    std::string list;
    // A flag decides about the comma instead of the length of the text, so that an empty first
    // name would still be followed by its separator.
    bool first = true;
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it) {
        list += (first ? "" : ",") + it.dest()->name();
        first = false;
    }
    return list;
}

CPrstSQLQuery::target_ptr_t CPrstSQLQuery::_findTarget(const std::string& className) {
    for (auto it = m_targets.begin(); it != m_targets.end(); ++it) {
        target_ptr_t target = it.dest();
        if (target->name() == className)
            return target;
    }
    // Nothing found is reported as a pointer without an object, and callers test object() for it.
    return target_ptr_t(contextSession(), nullptr);
}

// Returns quietly when the class is acceptable and raises otherwise. A "*" target accepts whatever
// name is passed, even one that the session does not know; without it the name must equal a target
// exactly, letter case included.
void CPrstSQLQuery::validateTarget(const std::string& className) {
    if (_findTarget("*").object() != nullptr || _findTarget(className).object() != nullptr)
        return;
    hlx::raise<CPrstException<15>>(HLX_SITE("CPrstSQLQuery::validateTarget"),
                                   HLX_MSG("Invalid target class '%1' for query.").push(className),
                                   HLX_MSG("Acceptable classes are '%1'.").push(targetClassList()));
}

CPrstSQLQuery::arg_ptr_t CPrstSQLQuery::newArgument(const std::string& name, const std::string& type) {
    // A backslash or bracket in the name would make its parameter an escape or end it early.
    if (name.find_first_of("\\[]") != std::string::npos)
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstSQLQuery::newArgument"),
                                       HLX_MSG("Failed to set a query record from text."),
                                       HLX_MSG("Illegal argument name '%1'.").push(hlx::escapeLineFeeds(name)));
    // The name and type first: a refused one leaves no new record behind.
    CPrstFormat(controller()->masterController()).validateType(type);
    // The unique_ptr owns the new record until createNew() answers. If the same object comes back,
    // the session side has it now and release() prevents a second deletion. If another object
    // comes back, or the call throws, the unused one is deleted here.
    std::unique_ptr<CPrstSQLArg> made(new CPrstSQLArg(controller(), true));
    CPrstSQLArg* registered =
        m_argFactory.createNew(CPrstSQLArg::classNameConstant(), CPrstSQLArg::tableName(), false, made.get());
    if (registered == made.get())
        made.release();
    arg_ptr_t argument(contextSession(), registered, nullptr);
    argument->setName(name);
    // The type is checked once more inside setArgType(); it has already passed above, before the
    // record was made.
    argument->setArgType(type);
    return argument;
}

// Ownership passes as in newArgument(). The class name is not checked here: setTargetClasses()
// does that beforehand, and code that calls addTargetClass() directly must bring a known name.
CPrstSQLQuery::target_ptr_t CPrstSQLQuery::newTarget(const std::string& className) {
    std::unique_ptr<CPrstSQLTarget> made(new CPrstSQLTarget(controller(), true));
    CPrstSQLTarget* registered =
        m_targetFactory.createNew(CPrstSQLTarget::classNameConstant(), CPrstSQLTarget::tableName(), false, made.get());
    if (registered == made.get())
        made.release();
    target_ptr_t target(contextSession(), registered, nullptr);
    target->setName(className);
    return target;
}

void CPrstSQLQuery::_clearArgs() {
    // The argument records go together with their links because _init() switched on the removal of
    // destinations for this list.
    m_args.onRemove();
}

void CPrstSQLQuery::_clearTargets() {
    m_targets.onRemove();
}

CPrstSQLQuery::arg_ptr_t CPrstSQLQuery::_argument(const std::string& name) {
    return m_args[name];
}

// The class name chooses the template. The maps in between are keyed by plain argument name,
// whatever key the caller used.
std::string CPrstSQLQuery::whereClause(const hlx::CStringMap& arguments, const std::string& className) {
    hlx::CStringMap resolved(false);
    _validate(arguments, resolved);
    hlx::CStringMap formatted(false);
    _formatArguments(resolved, formatted);
    const std::string where = _createWhereClause(formatted, className);
    // The caller's own map is used again here, because the interval key is not one of the query's
    // arguments and so never reaches the resolved map.
    return _modTimeInterval(where, arguments);
}

// Walks the declared arguments and not the given ones: a declared argument without a value is
// refused, while a given key that matches none is ignored. When both key forms are present, the
// short one wins.
void CPrstSQLQuery::_validate(const hlx::CStringMap& arguments, hlx::CStringMap& resolved) {
    for (auto it = m_args.begin(); it != m_args.end(); ++it) {
        const arg_ptr_t argument = it.dest();
        const std::string name = argument->name();
        const std::string shortKey = _shortArgKey(name);
        const std::string longKey = _longArgKey(name);
        std::string key;
        if (arguments.exists(shortKey))
            key = shortKey;
        else if (arguments.exists(longKey))
            key = longKey;
        else
            hlx::raise<CPrstException<11>>(
                HLX_SITE("CPrstSQLQuery::_validate"), HLX_MSG("Failed to execute query."),
                HLX_MSG("Missing parameter '%1' of type '%2', formatted as '%3' or '%4'.")
                    .push(name)
                    .push(argument->argType())
                    .push(shortKey)
                    .push(longKey));
        // Stored under the plain name, so the later steps need not know the two key forms.
        resolved.set(name, _translateArgValue(argument->argType(), arguments.get(key)));
    }
}

std::string CPrstSQLQuery::_translateArgValue(const std::string& type, const std::string& value) {
    // A decimal number is taken to be an id or a mask already. "42" for a domain argument stays
    // "42", while a domain name goes on to the translator.
    if (hlx::CNumberConversion(value, 10).isValid())
        return value;
    CPrstContext* context = this->context();
    // In a numeric context values are taken as ids, so names are not looked up.
    if (context != nullptr && context->numeric() != 0)
        return value;
    const CPrstResourceTranslator translator(context);
    switch (CDBFormalFieldType(type).value()) {
    case CDBFieldType::TYPE_DOMAIN_ID:
        return translator.translateDomains(value);
    case CDBFieldType::TYPE_DOMAIN_GROUP_ID:
        return translator.translateDomainGroups(value);
    case CDBFieldType::TYPE_ACCESS_ID:
        return translator.translateAccounts(value);
    case CDBFieldType::TYPE_ACCESS_RIGHTS:
        return CPrstResourceTranslator::translateRights(value);
    // Other types have no names to translate; their text goes to the formatter unchanged.
    default:
        return value;
    }
}

// An access-rights value given as a decimal number is the mask itself (the formatter reads rights
// words only); every other value goes through the formatter of its type.
void CPrstSQLQuery::_formatArguments(const hlx::CStringMap& resolved, hlx::CStringMap& formatted) {
    CPrstFormat format(controller()->masterController());
    for (const auto& [name, value] : resolved) {
        // The names here come from m_args by way of _validate(), so the lookup finds its argument.
        const std::string type = _argument(name)->argType();
        if (CDBFormalFieldType(type).value() == CDBFieldType::TYPE_ACCESS_RIGHTS &&
            hlx::CNumberConversion(value, 10).isValid()) {
            formatted.set(name, value);
            continue;
        }
        std::string out;
        formatted.set(name, format.execute(out, value, type));
    }
}

// The chosen template with the first occurrence of each parameter (letter case ignored) replaced by its
// value, as CWhereTemplate writes values; its parentheses must pair up on their own, since the
// modification-time window and the select put it in parentheses.
std::string CPrstSQLQuery::_createWhereClause(const hlx::CStringMap& formatted, const std::string& className) {
    // This escaped copy of all templates is used in messages only; the clause is built from the
    // chosen template.
    const std::string whole = hlx::escapeLineFeeds(whereClauseText());
    // Raises in every case, so the code after a call to refuse() or unresolved() is not reached.
    const auto refuse = [&](const hlx::CMessage& reason) {
        hlx::raise<CPrstException<14>>(HLX_SITE("CPrstSQLQuery::_createWhereClause"),
                                       HLX_MSG("Failed to create SQL where clause."), reason);
    };
    const auto unresolved = [&](const std::string& name) {
        refuse(HLX_MSG("Unable to resolve parameter '%1' in '%2'.").push("[" + name + "]").push(whole));
    };
    CWhereTemplate chosen(_whereTemplate(className));
    for (auto it = m_args.begin(); it != m_args.end(); ++it) {
        const arg_ptr_t argument = it.dest();
        const std::string name = argument->name();
        if (!formatted.exists(name))
            refuse(HLX_MSG("Missing argument for parameter '%1' in '%2'.").push(name).push(whole));
        // take() registers the name, its kind and its value, and answers false when this template
        // lacks the parameter. An override must therefore use every argument of the query, not
        // only those that matter to its class.
        if (!chosen.take({name, CWhereTemplate::kindOf(argument->argType()), formatted.get(name)}))
            unresolved(name);
    }
    // build() puts the registered values in place and reports a problem through the fault instead
    // of raising. The switch turns each kind into its own message, and where is used only after
    // the kind none.
    CWhereTemplate::CFault fault;
    const std::string where = chosen.build(fault);
    switch (fault.kind) {
    case CWhereTemplate::CFault::none:
        break;
    case CWhereTemplate::CFault::unplaced:
        unresolved(fault.name);
        break;
    case CWhereTemplate::CFault::hidden:
        refuse(HLX_MSG("Parameter '%1' must not stand inside a quoted name or a comment in '%2'.")
                   .push("[" + fault.name + "]")
                   .push(whole));
        break;
    case CWhereTemplate::CFault::value:
        // fault.name is one of the names taken above, so both the formatted map and _argument()
        // know it.
        hlx::raise<CPrstException<15>>(HLX_SITE("CPrstSQLQuery::_createWhereClause"),
                                       HLX_MSG("Unable to translate value '%1' to required type '%2'.")
                                           .push(hlx::escapeLineFeeds(formatted.get(fault.name)))
                                           .push(_argument(fault.name)->argType()),
                                       HLX_MSG("Illegal value."));
    }
    // Judges the finished text with its values in place, whereas fromString() judged the templates
    // before any value was known.
    if (!CDBConditionText::balanced(where))
        refuse(HLX_MSG("Unbalanced parentheses."));
    return where;
}

std::string CPrstSQLQuery::_modTimeInterval(const std::string& where, const hlx::CStringMap& arguments) {
    // The window is optional: without the key the clause passes through unchanged.
    if (!arguments.exists(MOD_TIME_INTERVAL_KEY()))
        return where;
    std::vector<std::string> fields;
    hlx::split(arguments.get(MOD_TIME_INTERVAL_KEY()), fields, ',');
    // The count is tested first, so the two fields are read only when they exist. "a," and ",b"
    // are refused as well, since both ends of the interval are required.
    if (fields.size() < 2 || fields[0].empty() || fields[1].empty())
        hlx::raise<CPrstException<11>>(
            HLX_SITE("CPrstSQLQuery::_modTimeInterval"), HLX_MSG("Failed to execute query."),
            HLX_MSG("Parameter 'q.mod_time_interval' needs two times separated by ','."));
    CPrstFormat format(controller()->masterController());
    std::vector<std::string> bounds;
    for (const std::string& field : fields) {
        std::string out;
        // Every field is formatted as a time stamp, but _modTimeWindow() uses the first two. A
        // third field has to be a readable time and then has no effect.
        bounds.push_back(format.execute(out, field, "time_stamp"));
    }
    return _modTimeWindow(where, bounds);
}

std::string CPrstSQLQuery::_modTimeWindow(const std::string& where, const std::vector<std::string>& bounds) {
    // The parentheses keep an "or" in the clause from binding to the window, because "and" binds
    // tighter in SQL. "a = 1 or b = 2" with the bounds 10 and 20 gives "(a = 1 or b = 2) and
    // T.mod_time >= 10 and T.mod_time <= 20". An empty clause gets no parentheses, since "()" is
    // not a condition; the window then stands alone. Both bounds belong to the interval.
    std::string text = where.empty() ? std::string() : "(" + where + ") and ";
    return text + "T.mod_time >= " + bounds.at(0) + " and " + "T.mod_time <= " + bounds.at(1);
}

// The instance shares this query's context and takes over its clone flags. It is returned as a
// plain pointer, so the caller has to take charge of it.
CPrstSQLQuery* CPrstSQLQuery::newInstance(const CPrstID& id, bool persistent) {
    auto* made = new CPrstSQLQuery(context(), id, persistent);
    made->setCloneFlags(cloneFlags());
    return made;
}

CPrstSQLQuery* CPrstSQLQuery::newInstance(bool persistent) {
    return new CPrstSQLQuery(context(), persistent);
}
