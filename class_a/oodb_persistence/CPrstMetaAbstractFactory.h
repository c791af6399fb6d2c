#pragma once

#include "oodb_persistence/CPrstTableSeqNr.h"

#include <functional>

class CMasterController;
class CPrstAbstractFactory;
class CPrstController;
class CPrstDBSession;

// The root of a persistence context: it owns the controller (the spec files and the connection),
// makes sessions, and makes the context's abstract factory once. Derived meta factories add their
// session class and the making of their abstract factory.
class CPrstMetaAbstractFactory {
public:
    // Makes a controller of its own, which reads the spec files.
    explicit CPrstMetaAbstractFactory(CMasterController* master);
    // Takes the controller.
    explicit CPrstMetaAbstractFactory(CPrstController* controller);
    CPrstMetaAbstractFactory(const CPrstMetaAbstractFactory&) = delete;
    CPrstMetaAbstractFactory& operator=(const CPrstMetaAbstractFactory&) = delete;
    // Deletes the controller; the abstract factory is its owner's.
    virtual ~CPrstMetaAbstractFactory();

    // A new session with the abstract factory and the state of the given one; the caller owns it.
    virtual CPrstDBSession* cloneSession(CPrstDBSession* session);
    // A new session on the host's database folder, statement mode 512; the caller owns it.
    virtual CPrstDBSession* createSession();

    // Lets the object factory release its objects, then deletes the abstract factory and forgets it;
    // the session it was made for lists none of its proxies and no abstract factory any more. Nothing
    // when there is none.
    void releaseAbstractFactory();

    CPrstController* controller() const { return m_controller; }
    CPrstAbstractFactory* currentAbstractFactory() const { return m_abstractFactory; }
    CPrstTableSeqNrPtr& tableSeqNr() { return m_tableSeqNr; }

protected:
    // What every derived abstractFactory does: the existing factory, or a new one from make that is
    // kept, given to the session and initialised with the table counter.
    CPrstAbstractFactory* _abstractFactory(CPrstDBSession* session, const std::function<CPrstAbstractFactory*()>& make);

private:
    CPrstAbstractFactory* m_abstractFactory = nullptr;
    CPrstController* m_controller;
    CPrstTableSeqNrPtr m_tableSeqNr;
};
