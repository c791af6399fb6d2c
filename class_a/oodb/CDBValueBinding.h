#pragma once

#include <cstdint>
#include <memory>
#include <string>

// One value of a column as a back end binds it: refresh renews the value from the back end, apply
// hands it over and reports the back end's status.
template <class T>
class CDBValueCell {
public:
    CDBValueCell() = default;
    CDBValueCell(const CDBValueCell&) = delete;
    CDBValueCell& operator=(const CDBValueCell&) = delete;
    virtual ~CDBValueCell() = default;

    const T& value() const { return m_value; }
    void setValue(const T& value) { m_value = value; }

    virtual void refresh() = 0;
    virtual int32_t apply() = 0;

private:
    T m_value{};
};

// Makes its cell on first use and keeps it.
template <class T>
class CDBValueBinding {
public:
    CDBValueBinding() = default;
    CDBValueBinding(const CDBValueBinding&) = delete;
    CDBValueBinding& operator=(const CDBValueBinding&) = delete;
    virtual ~CDBValueBinding() = default;

    CDBValueCell<T>& cell() {
        if (m_cell == nullptr)
            m_cell.reset(createCell());
        return *m_cell;
    }

protected:
    // A new cell, which the binding then owns.
    virtual CDBValueCell<T>* createCell() = 0;

private:
    std::unique_ptr<CDBValueCell<T>> m_cell;
};

using CDBIntBinding = CDBValueBinding<int32_t>;
using CDBDoubleBinding = CDBValueBinding<double>;
using CDBTextBinding = CDBValueBinding<std::string>;
