#pragma once

namespace hlx {

// The calling thread's own T, made at first use and deleted as the thread ends. Null once it is gone:
// code that runs while the thread ends (another thread-local's destructor) never reaches a destroyed
// object. The state is two plain thread-locals, which are never destroyed themselves.
template <class T>
class CThreadOwned {
public:
    static T* get() {
        if (t_gone)
            return nullptr;
        if (t_object == nullptr) {
            static thread_local COwner owner;
            t_object = new T;
        }
        return t_object;
    }

private:
    struct COwner {
        ~COwner() {
            delete t_object;
            t_object = nullptr;
            t_gone = true;
        }
    };

    static inline thread_local T* t_object = nullptr;
    static inline thread_local bool t_gone = false;
};

} // namespace hlx
