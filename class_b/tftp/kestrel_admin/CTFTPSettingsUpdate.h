#pragma once

#include "standard/CStringMap.h"

#include <string>
#include <vector>

class CITFTPController;

// A change of the running service's settings asked by a console session ("set_properties"): the
// request's keys under their current names, without the keys a session may never set and without
// secrets sent back as their mask; the rule settings and the folders of the virtual root, the storage
// and the console's key file checked, every value read by the
// reader the service reads its key with, the settings as the request would leave them checked between
// keys and, when the request gives a logging key, taken by the logger, all before anything is stored;
// then merged into the configuration and written to its file. A refused request and a failed write
// leave the configuration, its file, the logger and the descriptor managers as they were. Requests of
// several sessions are applied one after the other, each whole.
class CTFTPSettingsUpdate {
public:
    explicit CTFTPSettingsUpdate(CITFTPController& controller);

    // The request's lines as the console received them, its command's line first. True when stored (the
    // logger has then taken the request's logging keys, when it gave any); otherwise false with the text
    // of the nak. A failed write is logged.
    bool apply(const std::vector<std::string>& request, std::string& refusal);
    // After a successful apply: the registered keys it gave another value that the service reads only
    // when it starts (the console's mode, endpoints and port among them), in key order.
    const std::vector<std::string>& startSettingsChanged() const { return m_startKeys; }
    // What the ack says of them; empty when there are none.
    std::string startNote() const;
    // After a successful apply: the keys that set_properties never stores which the request gave a value
    // other than the stored one, in key order, and what the ack says of them (empty when none).
    const std::vector<std::string>& notStored() const { return m_notStored; }
    std::string notStoredNote() const;

    // The pairs of the request's lines, each line read as the start reads a line of the configuration
    // file, so that every check sees the key and the value that the next start will read.
    static hlx::CStringMap pairsOf(const std::vector<std::string>& request);
    // The pairs of the request that may be stored, each key renamed through the old-name table first,
    // so that an old name can pass neither the refusals nor the checks; a pair given more than once is
    // taken once.
    static hlx::CStringMap storable(const hlx::CStringMap& arguments, const hlx::CStringMap& keyMappings);
    // The first key that the pairs give two different values; empty when there is none.
    static std::string givenTwice(const hlx::CStringMap& pairs);
    // Every setting with the secrets masked, as "get_properties" shows them.
    static hlx::CStringMap shown(CITFTPController& controller);

private:
    // False with the nak's text when the setting's rule does not compile.
    bool _ruleCompiles(const std::string& value, const std::string& prefix, std::string& refusal);
    bool _virtualRootValid(const std::string& value, std::string& refusal);
    // False with the nak's text, which names the key, its value and the folder, when the folder that the
    // value names is not one.
    bool _folderValid(const std::string& what, const std::string& key, const std::string& value,
                      const std::string& folder, std::string& refusal);
    // False with the nak's text when the service's reader of the key does not take the value.
    bool _readable(const std::string& key, const std::string& value, std::string& refusal);
    // False with the nak's text when the settings as the request leaves them break a rule between keys.
    bool _related(const hlx::CStringMap& candidate, const hlx::CStringMap& pairs, std::string& refusal);
    static bool _givesLogKey(const hlx::CStringMap& pairs);
    // The logger takes the settings as the request leaves them, or refuses them and stays as it was:
    // false with the nak's text, which names the key of the target that failed.
    bool _logTakes(const hlx::CStringMap& candidate, std::string& refusal);
    // After a failed write: the logger back on the settings that are stored.
    void _restoreLog();
    // Merges and writes under one hold of the configuration's lock; on a failed write the previous
    // pairs of every key come back, and the system error code is given.
    bool _store(const hlx::CStringMap& pairs, uint32_t& error, std::string& path);

    static std::vector<std::string> _notStored(const hlx::CStringMap& given, const hlx::CStringMap& keyMappings,
                                               const hlx::CStringMap& settings);
    // The keys of the pairs, read only at a start, whose value the configuration does not hold already.
    std::vector<std::string> _changedStartKeys(const hlx::CStringMap& pairs);

    CITFTPController& m_controller;
    std::vector<std::string> m_startKeys;
    std::vector<std::string> m_notStored;
};
