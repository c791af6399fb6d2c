#pragma once

#include "oodb_persistence/CPrstAttr.h"
#include "oodb_persistence/CPrstLink2Many.h"
#include "oodb_persistence/CPrstLink2ManyAttr.h"
#include "oodb_persistence/CPrstLinkByName.h"
#include "oodb_persistence/CPrstLinkByNameAttr.h"
#include "oodb_persistence/CPrstUserClassFactory.h"
#include "oodb_persistence/CPrstUserClassPtr.h"
#include "prst_generic/CPrstQueryGroupLinks.h"
#include "prst_generic/CPrstSQLArg.h"
#include "prst_generic/CPrstSQLTarget.h"
#include "prst_generic/CPrstSecuredQuery.h"
#include "prst_generic/CSQLQueryGroupID.h"
#include "standard/CStringMap.h"

#include <cstdint>
#include <string>
#include <vector>

class CPrstContext;
class CPrstSQLQueryGroup;

// A stored SQL query (hlx_sql_query, console name "sql_query"): a named and tagged set of where
// templates, "where_template" and per-class overrides "where_template_<class>", with typed arguments
// by name (QUERY_ARGS, rows of hlx_sql_arg_links) and the classes it may run for (TARGET_CLASSES, rows
// of hlx_sql_target_links; "*" for every class). Its arguments and targets are its own: written,
// reloaded and removed with it. The console runs it with q.<argument>=<value> (or query.<argument>):
// whereClause turns those values into the where text of a select, each value as data, never as SQL.
// Its query groups are the QUERY_GROUPS end of the two-way link to the groups' QUERY_MEMBERS
// (hlx_query_grp_links); leaving a group or removing the query never removes a group. Text form:
// key=value lines args, description, domains, groups, mod_time, name, oid, tag, target_classes and
// the where-template keys.
class CPrstSQLQuery : public CPrstSecuredQuery<CPrstSQLQuery> {
public:
    using arg_ptr_t = CPrstObjectPtr<CPrstSQLArg>;
    using target_ptr_t = CPrstObjectPtr<CPrstSQLTarget>;
    using arg_link_t = CPrstLinkByName<CPrstSQLQuery, CPrstSQLArg>;
    using target_link_t = CPrstLink2Many<CPrstSQLQuery, CPrstSQLTarget>;
    using args_t = CPrstLinkByNameAttr<CPrstSQLQuery, CPrstSQLArg>;
    using targets_t = CPrstLink2ManyAttr<CPrstSQLQuery, CPrstSQLTarget>;
    using group_links_t = CPrstQueryGroupLinks<CPrstSQLQuery, CPrstSQLQueryGroup>;
    using groups_t = group_links_t::groups_t;
    using group_ptr_t = group_links_t::group_ptr_t;
    using group_object_ptr_t = group_links_t::group_object_ptr_t;

    static std::string classNameConstant();
    static std::string consoleClassName();
    static const std::string& tableName();
    static const std::string& QUERY_GROUPS_NAME();
    static const std::string& QUERY_ARGS_NAME();
    static const std::string& TARGET_CLASSES_NAME();
    static const std::string& TAG_NAME();
    static const std::string& WHERE_TEMPLATE();          // "where_template"
    static const std::string& MOD_TIME_INTERVAL_KEY();   // "q.mod_time_interval"

    // A new query with a new secured record: no name, tag, template, argument or target.
    CPrstSQLQuery(CPrstContext* context, bool persistent);
    // The stored query of an identity, read on demand.
    CPrstSQLQuery(CPrstContext* context, const CPrstID& id, bool persistent);
    // The other's values and a new secured record with its memberships; no link is loaded.
    CPrstSQLQuery(const CPrstSQLQuery& other);
    CPrstSQLQuery& operator=(const CPrstSQLQuery&) = delete;
    ~CPrstSQLQuery() override;

    // Sets the query from key=value lines (see the .cpp); the steps done before a failure stay done.
    bool fromString(const std::string& text) override;
    std::string string() const override;
    // A commit of a user (the query carries a token) writes no group the token may not write.
    void commit(int32_t mode, int32_t dbMode) override;
    using CPrstSecuredQuery::commit;
    // "where_template", "target_classes" and "args" name the columns T.WHERE_CLAUSE, SQT.NAME and
    // SQA.NAME; any other name is a column of its own.
    std::string columnRef(const std::string& property) const override;

    const std::string& name() const { return m_name.value(); }
    void setName(const std::string& name) { m_name = name; }
    const std::string& description() const { return m_description.value(); }
    void setDescription(const std::string& description) { m_description = description; }
    const std::string& tag() const { return m_tag.value(); }
    void setTag(const std::string& tag) { m_tag = tag; }
    // The where templates as key=value lines.
    const std::string& whereClauseText() const { return m_whereClause.value(); }
    void setWhereClauseText(const std::string& text) { m_whereClause = text; }
    hlx::CTimeT modTimeValue() const { return modTime().value(); }
    void setModTime(const hlx::CTimeT& time) { modTime() = time; }

    // The where text of a select of the class: every declared argument from the arguments ("q." then
    // "query." before its name), translated and formatted by its type, put into the class's template;
    // then the window of "q.mod_time_interval". The query does not change.
    std::string whereClause(const hlx::CStringMap& arguments, const std::string& className);
    // Refuses a class that is no target of the query, unless "*" is one.
    void validateTarget(const std::string& className);

    // Arguments: replaced from "name:type,..." text, one added, the list as that text.
    void setArguments(const std::string& text);
    arg_ptr_t addArgument(const std::string& name, const std::string& type);
    std::string _argumentsText();
    // Targets: replaced from a comma-separated list of "*" or the session's console class names (all
    // checked before anything changes), one added, the names in link order joined by ",".
    void setTargetClasses(const std::string& text);
    void addTargetClass(const std::string& className);
    std::string targetClassList();
    target_ptr_t _findTarget(const std::string& className);

    // Groups: files the query in one, replaced from a comma list of names or unsigned ids, listed as
    // names (ids in a numeric session) in key order, left one or all, looked up by id (an empty
    // pointer when none), and moved between two (both found before anything changes).
    template <class PTR>
    void joinGroup(const PTR& group, bool linkFlag) {
        m_groups.joinGroup(group, linkFlag);
    }
    void _groups(const std::string& text) { m_groups._groups(text); }
    std::string _groupsText() { return m_groups._groupsText(); }
    void _leaveGroups(bool linkFlag) { m_groups._leaveGroups(linkFlag); }
    group_ptr_t leaveGroup(const CSQLQueryGroupID& group, bool linkFlag) {
        return m_groups.leaveGroup(group.get(), linkFlag);
    }
    group_object_ptr_t _findGroup(const CSQLQueryGroupID& group) { return m_groups._findGroup(group.get()); }
    bool isMember(const CSQLQueryGroupID& group) { return m_groups.isMember(group.get()); }
    void move(const CSQLQueryGroupID& from, const CSQLQueryGroupID& to, bool linkFlag) {
        m_groups.move(from.get(), to.get(), linkFlag);
    }
    groups_t& groups() { return m_groups.attribute(); }
    groups_t::iterator groupsBegin() { return m_groups.begin(); }
    groups_t::iterator groupsEnd() { return m_groups.end(); }

    args_t& arguments() { return m_args; }
    targets_t& targets() { return m_targets; }
    targets_t::iterator targetsBegin() { return m_targets.begin(); }
    targets_t::iterator targetsEnd() { return m_targets.end(); }
    args_t::iterator argumentsBegin() { return m_args.begin(); }
    args_t::iterator argumentsEnd() { return m_args.end(); }

    // New records, made through the query's factories, not yet linked.
    arg_ptr_t newArgument(const std::string& name, const std::string& type);
    target_ptr_t newTarget(const std::string& className);
    void _clearArgs();
    void _clearTargets();

    // The steps of whereClause.
    void _validate(const hlx::CStringMap& arguments, hlx::CStringMap& resolved);
    void _formatArguments(const hlx::CStringMap& resolved, hlx::CStringMap& formatted);
    std::string _createWhereClause(const hlx::CStringMap& formatted, const std::string& className);
    std::string _modTimeInterval(const std::string& where, const hlx::CStringMap& arguments);
    std::string _whereTemplate(const std::string& className) const;
    std::string _translateArgValue(const std::string& type, const std::string& value);
    static std::string _modTimeWindow(const std::string& where, const std::vector<std::string>& bounds);
    arg_ptr_t _argument(const std::string& name);

    // The where templates of a text form: kept, checked and written.
    void _setWhereTemplates(const hlx::CStringMap& pairs);
    void _addWhereTemplates(hlx::CStringMap& pairs) const;
    void _validateWhereClause();
    // Whether the parentheses of every template pair up as its where text will read.
    bool _balancedTemplates();
    bool _validateWhereTemplName(const std::string& key);
    bool _isKnownClassName(const std::string& className) const;

    static std::string _shortArgKey(const std::string& name) { return "q." + name; }
    static std::string _longArgKey(const std::string& name) { return "query." + name; }

    CPrstSQLQuery* newInstance(const CPrstID& id, bool persistent) override;
    CPrstSQLQuery* newInstance(bool persistent) override;
    std::string metaClassName() const override { return classNameConstant(); }

private:
    void _init();
    void _registerPrototypes();
    static CPrstID _linkID(const std::string& linkClass, const std::string& linkTable);

    CPrstUserClassFactory<CPrstSQLArg> m_argFactory;
    CPrstUserClassFactory<CPrstSQLTarget> m_targetFactory;
    CPrstAttr<std::string> m_name;
    CPrstAttr<std::string> m_description;
    CPrstAttr<std::string> m_whereClause;
    CPrstAttr<std::string> m_tag;
    args_t m_args;
    targets_t m_targets;
    group_links_t m_groups;
};

// The group list needs the other end complete wherever a query is used.
#include "prst_generic/CPrstSQLQueryGroup.h"
