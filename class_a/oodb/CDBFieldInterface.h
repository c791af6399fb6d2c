#pragma once

#include "oodb/CDBFieldType.h"
#include "oodb/CDBLargeBlob.h"
#include "oodb/CDBValueBinding.h"

#include <cstdint>
#include <string>

class CDBResultClone;

// One column of a table as a back end binds it: name and type, the buffers through which its value
// is written and read, a 16-bit indicator and three value bindings. Every operation but assignTo has
// a neutral default, so a back end overrides only what its columns support. The stores, the
// indicator and the bindings belong to the back end.
class CDBFieldInterface {
public:
    CDBFieldInterface() = default;
    CDBFieldInterface(const std::string& name, const std::string& typeToken, void* value);
    // The stores, the indicator, the further pointer and the type; no name and no bindings.
    CDBFieldInterface(const CDBFieldInterface& other);
    CDBFieldInterface& operator=(const CDBFieldInterface&) = delete;

    virtual double doubleValue() const;
    virtual int32_t intValue() const;
    // The column's value as text.
    virtual std::string stringValue() const;
    // The token of the field type.
    virtual std::string typeText() const;
    // Hands the field to the record's store for its kind of value, under the field's name; the
    // base uses storeField5.
    virtual const CDBFieldInterface& forward(CDBResultClone& record) const;
    virtual CDBFieldInterface& setText(const std::string& text);
    virtual CDBFieldInterface& setDouble(double value);
    virtual CDBFieldInterface& setBlob(const CDBLargeBlobPtr& blob);
    virtual ~CDBFieldInterface();
    virtual bool isNull() const;
    // Loads the column's large object into the record's entry.
    virtual void loadBlob(CDBLargeBlobPtr entry);
    virtual void releaseBlob(CDBLargeBlobPtr blob);
    virtual int32_t sizes(int32_t& first, int32_t& second);
    // What takeFrom of the target calls.
    virtual void assignTo(CDBFieldInterface& target) = 0;

    // Null stores throw: the output store CDBException<2>, the input store CDBException<3>.
    void* getOutputDataStore() const;
    void* getInputDataStore() const;
    bool hasOutputStore() const { return m_outputStore != nullptr; }
    bool hasInputStore() const { return m_inputStore != nullptr; }
    void setOutputDataStore(void* store) { m_outputStore = store; }
    void setInputDataStore(void* store) { m_inputStore = store; }

    int16_t* indicator() const { return m_indicator; }
    void setIndicatorPointer(int16_t* indicator) { m_indicator = indicator; }
    // The indicator pointer must be set.
    void setIndicator(int16_t value) { *m_indicator = value; }

    void* extra() const { return m_extra; }
    void setExtra(void* extra) { m_extra = extra; }
    void* value() const { return m_value; }
    void setValue(void* value) { m_value = value; }
    bool flag() const { return m_flag; }
    void setFlag(bool flag) { m_flag = flag; }

    const std::string& name() const { return m_name; }
    void setName(const std::string& name) { m_name = name; }
    const CDBFieldType& fieldType() const { return m_type; }
    void setFieldType(const std::string& token) { m_type = CDBFieldType(token); }
    void setFieldType(const CDBFieldType& type) { m_type = type; }

    CDBFieldInterface& takeFrom(CDBFieldInterface& source);

    CDBIntBinding* intBinding() const { return m_intBinding; }
    void setIntBinding(CDBIntBinding* binding) { m_intBinding = binding; }
    CDBDoubleBinding* doubleBinding() const { return m_doubleBinding; }
    void setDoubleBinding(CDBDoubleBinding* binding) { m_doubleBinding = binding; }
    CDBTextBinding* textBinding() const { return m_textBinding; }
    void setTextBinding(CDBTextBinding* binding) { m_textBinding = binding; }

    // Through the bindings, which must be set: a setter stores the value into the binding's cell and
    // returns the status of its apply, a getter refreshes the cell first.
    int32_t setBoundInt(int32_t value);
    int32_t setBoundDouble(double value);
    int32_t setBoundText(const std::string& value);
    int32_t boundInt();
    double boundDouble();
    std::string boundText();
    std::string boundTextUnrefreshed();

private:
    int16_t* m_indicator = nullptr;
    void* m_inputStore = nullptr;
    void* m_extra = nullptr;
    void* m_outputStore = nullptr;
    std::string m_name;
    CDBFieldType m_type;
    CDBIntBinding* m_intBinding = nullptr;
    CDBDoubleBinding* m_doubleBinding = nullptr;
    CDBTextBinding* m_textBinding = nullptr;
    bool m_flag = false;
    void* m_value = nullptr;
};
