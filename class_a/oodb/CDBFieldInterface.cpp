#include "oodb/CDBFieldInterface.h"

#include "oodb/CDBException.h"
#include "oodb/CDBResultClone.h"

namespace {
template <class T>
int32_t store(CDBValueBinding<T>* binding, const T& value) {
    CDBValueCell<T>& cell = binding->cell();
    cell.setValue(value);
    return cell.apply();
}

template <class T>
T refreshed(CDBValueBinding<T>* binding) {
    CDBValueCell<T>& cell = binding->cell();
    cell.refresh();
    return cell.value();
}
} // namespace

CDBFieldInterface::CDBFieldInterface(const std::string& name, const std::string& typeToken, void* value)
    : m_name(name), m_type(typeToken), m_value(value) {}

CDBFieldInterface::CDBFieldInterface(const CDBFieldInterface& other)
    : m_indicator(other.m_indicator), m_inputStore(other.m_inputStore), m_extra(other.m_extra),
      m_outputStore(other.m_outputStore), m_type(other.m_type) {}

CDBFieldInterface::~CDBFieldInterface() = default;

double CDBFieldInterface::doubleValue() const {
    return 0.0;
}

int32_t CDBFieldInterface::intValue() const {
    return 0;
}

std::string CDBFieldInterface::stringValue() const {
    return std::string();
}

std::string CDBFieldInterface::typeText() const {
    return m_type.string();
}

const CDBFieldInterface& CDBFieldInterface::forward(CDBResultClone& record) const {
    record.storeField5(m_name, *this);
    return *this;
}

CDBFieldInterface& CDBFieldInterface::setText(const std::string& text) {
    return *this;
}

CDBFieldInterface& CDBFieldInterface::setDouble(double value) {
    return *this;
}

CDBFieldInterface& CDBFieldInterface::setBlob(const CDBLargeBlobPtr& blob) {
    return *this;
}

bool CDBFieldInterface::isNull() const {
    return false;
}

void CDBFieldInterface::loadBlob(CDBLargeBlobPtr entry) {}

void CDBFieldInterface::releaseBlob(CDBLargeBlobPtr blob) {}

int32_t CDBFieldInterface::sizes(int32_t& first, int32_t& second) {
    first = 0;
    second = 0;
    return 0;
}

void* CDBFieldInterface::getOutputDataStore() const {
    if (m_outputStore == nullptr)
        hlx::raise<CDBException<2>>(HLX_SITE("CDBFieldInterface::getOutputDataStore"),
                                    HLX_MSG("Unable to read column value."),
                                    HLX_MSG("Column has not been opened for read."));
    return m_outputStore;
}

void* CDBFieldInterface::getInputDataStore() const {
    if (m_inputStore == nullptr)
        hlx::raise<CDBException<3>>(HLX_SITE("CDBFieldInterface::getInputDataStore"),
                                    HLX_MSG("Unable to write column value."), HLX_MSG("Column is read-only."));
    return m_inputStore;
}

CDBFieldInterface& CDBFieldInterface::takeFrom(CDBFieldInterface& source) {
    source.assignTo(*this);
    return *this;
}

int32_t CDBFieldInterface::setBoundInt(int32_t value) {
    return store(m_intBinding, value);
}

int32_t CDBFieldInterface::setBoundDouble(double value) {
    return store(m_doubleBinding, value);
}

int32_t CDBFieldInterface::setBoundText(const std::string& value) {
    return store(m_textBinding, value);
}

int32_t CDBFieldInterface::boundInt() {
    return refreshed(m_intBinding);
}

double CDBFieldInterface::boundDouble() {
    return refreshed(m_doubleBinding);
}

std::string CDBFieldInterface::boundText() {
    return refreshed(m_textBinding);
}

std::string CDBFieldInterface::boundTextUnrefreshed() {
    return m_textBinding->cell().value();
}
