#pragma once

class CPrstController;

// A party to the open write access of a persistence controller. The first time something of its own
// changes in that access it joins, and from then on keeps what each commit there changed of it; when
// the access ends the controller tells it: an access that was committed lets it drop what it kept, a
// cancelled one (or one that a new access replaced) has it give that back, since the back end undid
// the writes. So the same object can be committed again, whole. One that goes before the access ends
// leaves it. Belongs to the controller's thread.
class CPrstAccessParticipant {
public:
    CPrstAccessParticipant() = default;
    // What a participant keeps is its own: a copy starts outside any access.
    CPrstAccessParticipant(const CPrstAccessParticipant&) {}
    CPrstAccessParticipant& operator=(const CPrstAccessParticipant&) { return *this; }
    virtual ~CPrstAccessParticipant();

    // From the controller: the access ended, committed or not; the participant is out of it.
    void _endAccess(bool committed);

protected:
    // Joins the open write access of the controller unless it has joined already. False when no access
    // is open: nothing needs keeping then.
    bool _joinAccess(CPrstController* controller);
    // In an access, with state kept.
    bool _inAccess() const { return m_access != nullptr; }
    virtual void _dropKept() = 0;
    virtual void _restoreKept() = 0;

private:
    CPrstController* m_access = nullptr;
};
