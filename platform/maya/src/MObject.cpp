// MObject: a bare handle; what it points at is the host's business.
#include <maya/MObject.h>

MObject MObject::kNullObj;

MObject::MObject(void* hostHandle) : handle_(hostHandle) {}
void* MObject::hostHandle() const { return handle_; }
bool MObject::isNull() const { return handle_ == nullptr; }
bool MObject::operator==(const MObject& other) const { return handle_ == other.handle_; }
bool MObject::operator!=(const MObject& other) const { return handle_ != other.handle_; }
