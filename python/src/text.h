// Text between Python objects and the C strings of the library: what both
// extension modules of the package share.
//
// Names, values and paths go to the library as NUL-terminated bytes.  A
// str becomes its UTF-8 bytes, with surrogateescape so that text decoded
// from any bytes encodes back to the same bytes; a bytes object (or a
// bytearray) goes as it is.  A NUL inside cannot reach a C string and is
// refused with ValueError, as the os module refuses it.  Every function
// here needs the GIL.
#ifndef PELKO_PYTHON_TEXT_H
#define PELKO_PYTHON_TEXT_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cstring>

namespace pelko_python {

// One argument as a C string.  Holds a reference to whatever owns the
// bytes, so the pointer stays valid while the object lives, also with the
// GIL released.
class CText {
public:
    CText() = default;
    CText(const CText&) = delete;
    CText& operator=(const CText&) = delete;
    ~CText() { Py_XDECREF(owner_); }

    // Converts `object` (str, bytes, bytearray; None when `none_ok`, which
    // gives a NULL pointer).  False with a Python exception set otherwise;
    // `what` names the argument in the message.
    bool Set(PyObject* object, const char* what, bool none_ok = false) {
        Py_ssize_t size = 0;
        if (object == Py_None && none_ok) {
            text_ = nullptr;
            return true;
        }
        if (PyUnicode_Check(object)) {
            // The cached UTF-8 form costs nothing on the second use; text
            // holding escaped bytes (lone surrogates) has none.
            text_ = PyUnicode_AsUTF8AndSize(object, &size);
            if (!text_) {
                PyErr_Clear();
                owner_ = PyUnicode_AsEncodedString(object, "utf-8", "surrogateescape");
                if (!owner_) return false;
                text_ = PyBytes_AS_STRING(owner_);
                size = PyBytes_GET_SIZE(owner_);
            } else {
                Py_INCREF(object);
                owner_ = object;
            }
        } else if (PyBytes_Check(object)) {
            Py_INCREF(object);
            owner_ = object;
            text_ = PyBytes_AS_STRING(object);
            size = PyBytes_GET_SIZE(object);
        } else if (PyByteArray_Check(object)) {
            owner_ = PyBytes_FromStringAndSize(PyByteArray_AS_STRING(object), PyByteArray_GET_SIZE(object));
            if (!owner_) return false;
            text_ = PyBytes_AS_STRING(owner_);
            size = PyBytes_GET_SIZE(owner_);
        } else {
            PyErr_Format(PyExc_TypeError, "%s must be str or bytes, not %.100s", what, Py_TYPE(object)->tp_name);
            return false;
        }
        if (std::strlen(text_) != static_cast<size_t>(size)) {
            PyErr_Format(PyExc_ValueError, "%s holds a NUL byte", what);
            return false;
        }
        return true;
    }

    const char* get() const { return text_; }

private:
    PyObject* owner_ = nullptr;
    const char* text_ = nullptr;
};

// Bytes read from the library as a Python object: bytes, or str decoded
// as UTF-8 with surrogateescape (which never fails on any bytes).
inline PyObject* ToPython(const char* bytes, size_t length, bool binary) {
    if (binary) return PyBytes_FromStringAndSize(bytes, static_cast<Py_ssize_t>(length));
    return PyUnicode_DecodeUTF8(bytes, static_cast<Py_ssize_t>(length), "surrogateescape");
}

}  // namespace pelko_python

#endif
