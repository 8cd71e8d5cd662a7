// pelko._store: the store's C API (pelko_store.h) as Python functions.
//
// Every function takes a target first: a file path as bytes (the caller
// encodes it with os.fsencode), or an Edit from edit_open, whose calls go
// to the edit's copy of the file.  Names and values are str or bytes (see
// text.h); results are str, or bytes where `binary` is true.  A failed
// call raises the exception that pelko.errors builds from the calling
// thread's error record (set_error_factory).
//
// Threads: every store call runs with the GIL released, so threads read
// and write files in parallel.  An Edit keeps a lock of its own, taken
// without the GIL, so its close waits for a call in flight on another
// thread and never frees the edit under it.
#include "text.h"

#include <pelko_store.h>

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

namespace pelko_python {
namespace {

// ---------------------------------------------------------------------
// Errors

PyObject* error_factory = nullptr;  // pelko.errors.from_record

// Raises the exception for a failed call from the calling thread's error
// record; `section` and `option` (may be NULL) are the caller's own objects,
// kept on NoSectionError and NoOptionError.  Always returns NULL.
PyObject* RaiseStatus(PyObject* section, PyObject* option) {
    // Read first, on the thread that made the call: the record belongs to the calling thread, so a
    // failed call must be reported from the same function that ran it. Run comes back on that
    // thread with the GIL held again.
    const pelko_error* e = pelko_last_error();
    // Until set_error_factory has been called there is nothing to build the richer exception with,
    // so a plain RuntimeError carries the message alone. PyErr_Format returns NULL, which is the
    // result wanted here too.
    if (!error_factory) return PyErr_Format(PyExc_RuntimeError, "%s", e->message);
    // The format is four str, one int, three bytes with lengths, then two objects. Path, message
    // and file travel as bytes because "s" would insist on UTF-8, which a file name need not be. A
    // missing section or option becomes None, so the factory gets ten arguments either way.
    PyObject* exception = PyObject_CallFunction(
        error_factory, "ssssiy#y#y#OO", pelko_status_name(e->status), pelko_cause_name(e->cause),
        pelko_rule_name(e->rule), pelko_step_name(e->step), e->error_number, e->path,
        static_cast<Py_ssize_t>(std::strlen(e->path)), e->message, static_cast<Py_ssize_t>(std::strlen(e->message)),
        e->file, static_cast<Py_ssize_t>(std::strlen(e->file)), section ? section : Py_None, option ? option : Py_None);
    if (!exception) return nullptr;
    // The class is taken from the object the factory returned, so the factory alone decides which
    // exception is raised. PyErr_SetObject takes its own references, hence the DECREF after it.
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
    Py_DECREF(exception);
    return nullptr;
}

// Raises for an edit that was already closed. No store call ran in that case, so the thread's
// error record says nothing about it and the fields are written out by hand. The argument list
// must stay in step with the one in RaiseStatus, since both feed the same factory.
PyObject* RaiseClosedEdit() {
    if (!error_factory) return PyErr_Format(PyExc_RuntimeError, "the edit is closed");
    // "y#" reads exactly the length it is given: 18 is the number of characters in "the edit is
    // closed", and must change with the text. The path and file are empty, with length 0.
    PyObject* exception = PyObject_CallFunction(error_factory, "ssssiy#y#y#OO", "invalid argument", "invalid argument",
                                                "none", "none", 0, "", Py_ssize_t{0}, "the edit is closed",
                                                Py_ssize_t{18}, "", Py_ssize_t{0}, Py_None, Py_None);
    if (!exception) return nullptr;
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception)), exception);
    Py_DECREF(exception);
    return nullptr;
}

// ---------------------------------------------------------------------
// The Edit type

struct EditObject {
    // PyObject_New hands out raw memory and runs no C++ constructor, so both fields are plain
    // pointers that PyEditOpen fills by hand and EditDealloc releases by hand. A std::mutex held
    // by value would never be constructed.
    PyObject_HEAD pelko_edit* edit;  // NULL once closed
    std::mutex* lock;                // serialises use against close
};

// Runs when the last reference goes. A running call has its arguments referenced by its caller, so
// no other thread can be inside Run on this edit and the lock is not taken. It also serves the
// failure paths of PyEditOpen, where edit is NULL and lock may be NULL as well.
void EditDealloc(PyObject* self) {
    auto* e = reinterpret_cast<EditObject*>(self);
    pelko_edit_close(e->edit);  // discards what was not committed
    delete e->lock;
    // The type is read before tp_free, because the object's memory is gone afterwards, and its
    // reference is dropped last.
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);  // a heap type: each instance holds a reference
}

// Declared ahead because the method table below needs the addresses, while the bodies use Raise
// and kClosed, which come later.
PyObject* EditCommit(PyObject* self, PyObject*);
PyObject* EditClose(PyObject* self, PyObject*);

// The opening "commit()", "--" and blank line of a doc string are split off by CPython as the
// signature that help() and inspect show. Without that exact shape they would stay part of the
// text.
PyMethodDef edit_methods[] = {
    {"commit", EditCommit, METH_NOARGS,
     "commit()\n--\n\nWrite every pending change in one atomic commit and release the file's lock.\n"
     "Afterwards the edit takes no other call than close()."},
    {"close", EditClose, METH_NOARGS,
     "close()\n--\n\nEnd the edit: what is still pending is discarded, the lock released.\n"
     "Closing twice does nothing."},
    {nullptr, nullptr, 0, nullptr}};

PyType_Slot edit_slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(EditDealloc)},
                            {Py_tp_methods, edit_methods},
                            {Py_tp_doc, const_cast<char*>("An open edit of one file; made by edit_open().")},
                            {0, nullptr}};

// The flags leave out Py_TPFLAGS_BASETYPE, so Python code cannot derive from Edit. That is why
// Target::Set can compare the exact type instead of asking for a subtype.
PyType_Spec edit_spec = {"pelko._store.Edit", sizeof(EditObject), 0, Py_TPFLAGS_DEFAULT, edit_slots};

PyTypeObject* EditType = nullptr;  // made at import

// ---------------------------------------------------------------------
// The File type: a file and the dialect it is read by

struct FileObject {
    // Set once by PyFileOpen and not cleared before FileDealloc. There is no close method as on
    // Edit, so no call can lose the handle half way and Run needs no lock for it.
    PyObject_HEAD pelko_file* file;
};

// The handle lives exactly as long as the Python object. As in EditDealloc, the type is fetched
// before the memory is freed and released after it.
void FileDealloc(PyObject* self) {
    pelko_file_close(reinterpret_cast<FileObject*>(self)->file);
    PyTypeObject* type = Py_TYPE(self);
    type->tp_free(self);
    Py_DECREF(type);
}

PyType_Slot file_slots[] = {{Py_tp_dealloc, reinterpret_cast<void*>(FileDealloc)},
                            {Py_tp_doc, const_cast<char*>("A file read by a dialect; made by file_open().")},
                            {0, nullptr}};

// Not a base type either, so the exact type checks in Target::Set and PyFileDialect are enough.
PyType_Spec file_spec = {"pelko._store.File", sizeof(FileObject), 0, Py_TPFLAGS_DEFAULT, file_slots};

PyTypeObject* FileType = nullptr;  // made at import

// ---------------------------------------------------------------------
// Targets: one call, made on a file or on an edit

pelko_status Get(const char* f, const char* s, const char* e, char* b, size_t n, size_t* l) {
    return pelko_get(f, s, e, b, n, l);
}
// The first parameter's type picks the store function. The callers pass Run a lambda with an auto
// parameter, which is compiled for a path, an edit and a file alike, so an operation used through
// Run must have an overload for each of the three. Leaving one out is a compile error, even if
// that target is never passed.
pelko_status Get(pelko_edit* x, const char* s, const char* e, char* b, size_t n, size_t* l) {
    return pelko_edit_get(x, s, e, b, n, l);
}
pelko_status GetAlloc(const char* f, const char* s, const char* e, char** v, size_t* l) {
    return pelko_get_alloc(f, s, e, v, l);
}
pelko_status GetAlloc(pelko_edit* x, const char* s, const char* e, char** v, size_t* l) {
    return pelko_edit_get_alloc(x, s, e, v, l);
}
pelko_status GetInt(const char* f, const char* s, const char* e, int64_t* v) { return pelko_get_int(f, s, e, v); }
pelko_status GetInt(pelko_edit* x, const char* s, const char* e, int64_t* v) { return pelko_edit_get_int(x, s, e, v); }
pelko_status GetBool(const char* f, const char* s, const char* e, bool* v) { return pelko_get_bool(f, s, e, v); }
pelko_status GetBool(pelko_edit* x, const char* s, const char* e, bool* v) { return pelko_edit_get_bool(x, s, e, v); }
pelko_status Sections(const char* f, pelko_list** l) { return pelko_sections(f, l); }
pelko_status Sections(pelko_edit* x, pelko_list** l) { return pelko_edit_sections(x, l); }
pelko_status Entries(const char* f, const char* s, pelko_list** l) { return pelko_entries(f, s, l); }
pelko_status Entries(pelko_edit* x, const char* s, pelko_list** l) { return pelko_edit_entries(x, s, l); }
pelko_status EntryValues(const char* f, const char* s, pelko_list** l) { return pelko_entry_values(f, s, l); }
pelko_status EntryValues(pelko_edit* x, const char* s, pelko_list** l) { return pelko_edit_entry_values(x, s, l); }
pelko_status Set(const char* f, const char* s, const char* e, const char* v) { return pelko_set(f, s, e, v); }
pelko_status Set(pelko_edit* x, const char* s, const char* e, const char* v) { return pelko_edit_set(x, s, e, v); }
pelko_status DeleteEntry(const char* f, const char* s, const char* e) { return pelko_delete_entry(f, s, e); }
pelko_status DeleteEntry(pelko_edit* x, const char* s, const char* e) { return pelko_edit_delete_entry(x, s, e); }
pelko_status DeleteSection(const char* f, const char* s) { return pelko_delete_section(f, s); }
pelko_status DeleteSection(pelko_edit* x, const char* s) { return pelko_edit_delete_section(x, s); }
pelko_status ClearSection(const char* f, const char* s) { return pelko_clear_section(f, s); }
pelko_status ClearSection(pelko_edit* x, const char* s) { return pelko_edit_clear_section(x, s); }
pelko_status RenameSection(const char* f, const char* s, const char* n) { return pelko_rename_section(f, s, n); }
pelko_status RenameSection(pelko_edit* x, const char* s, const char* n) { return pelko_edit_rename_section(x, s, n); }
pelko_status RenameEntry(const char* f, const char* s, const char* e, const char* n) {
    return pelko_rename_entry(f, s, e, n);
}
pelko_status RenameEntry(pelko_edit* x, const char* s, const char* e, const char* n) {
    return pelko_edit_rename_entry(x, s, e, n);
}

using F = const pelko_file*;
// The third set of overloads, for an open File. F points to const, and the writes below take it
// too: const here concerns the handle, not the contents of the file on disk.
pelko_status Get(F f, const char* s, const char* e, char* b, size_t n, size_t* l) {
    return pelko_file_get(f, s, e, b, n, l);
}
pelko_status GetAlloc(F f, const char* s, const char* e, char** v, size_t* l) {
    return pelko_file_get_alloc(f, s, e, v, l);
}
pelko_status GetInt(F f, const char* s, const char* e, int64_t* v) { return pelko_file_get_int(f, s, e, v); }
pelko_status GetBool(F f, const char* s, const char* e, bool* v) { return pelko_file_get_bool(f, s, e, v); }
pelko_status Sections(F f, pelko_list** l) { return pelko_file_sections(f, l); }
pelko_status Entries(F f, const char* s, pelko_list** l) { return pelko_file_entries(f, s, l); }
pelko_status EntryValues(F f, const char* s, pelko_list** l) { return pelko_file_entry_values(f, s, l); }
pelko_status Set(F f, const char* s, const char* e, const char* v) { return pelko_file_set(f, s, e, v); }
pelko_status DeleteEntry(F f, const char* s, const char* e) { return pelko_file_delete_entry(f, s, e); }
pelko_status DeleteSection(F f, const char* s) { return pelko_file_delete_section(f, s); }
pelko_status ClearSection(F f, const char* s) { return pelko_file_clear_section(f, s); }
pelko_status RenameSection(F f, const char* s, const char* n) { return pelko_file_rename_section(f, s, n); }
pelko_status RenameEntry(F f, const char* s, const char* e, const char* n) {
    return pelko_file_rename_entry(f, s, e, n);
}
// The operations on repeated entries; a path stands for its profile file.
template <class Call>
pelko_status OnProfile(const char* path, Call call) {
    // Starts as NULL because the close below runs whether or not the open succeeded. The status
    // returned is that of the open if it failed, otherwise that of the operation; the close does
    // not change it.
    pelko_file* file = nullptr;
    pelko_status status = pelko_file_open(path, "profile", &file);
    if (status == PELKO_OK) status = call(file);
    pelko_file_close(file);
    return status;
}
// With a path, a handle is opened and closed around this one operation, while the plain reads and
// writes above go straight to a path function. A caller making many such calls on one file can
// avoid the repeated opening with file_open.
pelko_status GetAll(const char* p, const char* s, const char* e, pelko_list** l) {
    return OnProfile(p, [&](F f) { return pelko_file_get_all(f, s, e, l); });
}
pelko_status Match(const char* p, const char* pattern, pelko_list** l) {
    return OnProfile(p, [&](F f) { return pelko_file_match(f, pattern, l); });
}
pelko_status Add(const char* p, const char* s, const char* e, const char* v) {
    return OnProfile(p, [&](F f) { return pelko_file_add(f, s, e, v); });
}
pelko_status DeleteAll(const char* p, const char* s, const char* e) {
    return OnProfile(p, [&](F f) { return pelko_file_delete_entry_all(f, s, e); });
}
// The value is handed out through v and outlives the temporary handle: the caller uses it after
// OnProfile has closed the file, and frees it with pelko_free.
pelko_status GetLocalized(const char* p, const char* s, const char* e, const char* locale, char** v, size_t* l) {
    return OnProfile(p, [&](F f) { return pelko_file_get_localized(f, s, e, locale, v, l); });
}
pelko_status GetList(const char* p, const char* s, const char* e, const char* locale, pelko_list** l) {
    return OnProfile(p, [&](F f) { return pelko_file_get_list(f, s, e, locale, l); });
}
pelko_status GetLocalized(F f, const char* s, const char* e, const char* locale, char** v, size_t* l) {
    return pelko_file_get_localized(f, s, e, locale, v, l);
}
pelko_status GetLocalized(pelko_edit* x, const char* s, const char* e, const char* locale, char** v, size_t* l) {
    return pelko_edit_get_localized(x, s, e, locale, v, l);
}
pelko_status GetList(F f, const char* s, const char* e, const char* locale, pelko_list** l) {
    return pelko_file_get_list(f, s, e, locale, l);
}
pelko_status GetList(pelko_edit* x, const char* s, const char* e, const char* locale, pelko_list** l) {
    return pelko_edit_get_list(x, s, e, locale, l);
}
pelko_status GetAll(F f, const char* s, const char* e, pelko_list** l) { return pelko_file_get_all(f, s, e, l); }
pelko_status GetAll(pelko_edit* x, const char* s, const char* e, pelko_list** l) {
    return pelko_edit_get_all(x, s, e, l);
}
pelko_status Match(F f, const char* p, pelko_list** l) { return pelko_file_match(f, p, l); }
pelko_status Match(pelko_edit* x, const char* p, pelko_list** l) { return pelko_edit_match(x, p, l); }
pelko_status Add(F f, const char* s, const char* e, const char* v) { return pelko_file_add(f, s, e, v); }
pelko_status Add(pelko_edit* x, const char* s, const char* e, const char* v) { return pelko_edit_add(x, s, e, v); }
pelko_status DeleteAll(F f, const char* s, const char* e) { return pelko_file_delete_entry_all(f, s, e); }
pelko_status DeleteAll(pelko_edit* x, const char* s, const char* e) { return pelko_edit_delete_entry_all(x, s, e); }

// A status that no store call returns: the target is an edit already
// closed.
constexpr int kClosed = -1;

// Turns the first Python argument into one of three store targets and runs an operation on it. At
// most one of edit_ and file_ is set; with neither, path_ is used. It takes no reference to the
// Edit or File, so it must not outlive the call whose arguments it was made from.
class Target {
public:
    // A path (str or bytes), a File or an Edit.
    bool Set(PyObject* object) {
        // The edit may already be closed at this point. That is not tested here, because another
        // thread could close it between this check and the call; Run tests it under the lock.
        if (Py_TYPE(object) == EditType) {
            edit_ = reinterpret_cast<EditObject*>(object);
            return true;
        }
        if (Py_TYPE(object) == FileType) {
            file_ = reinterpret_cast<FileObject*>(object)->file;
            return true;
        }
        // Whatever is neither an Edit nor a File has to convert as a path. On failure the
        // conversion has set the Python exception, so callers just return NULL.
        return path_.Set(object, "path");
    }

    // Runs `call` with the file path or the edit, the GIL released.
    template <class Call>
    int Run(Call call) {
        // Declared before the macro, because Py_BEGIN_ALLOW_THREADS opens a brace that
        // Py_END_ALLOW_THREADS closes, and the value is returned after it. The callable runs
        // between the two without the GIL, so it may use converted C strings and plain variables
        // but must not touch a Python object.
        int status;
        Py_BEGIN_ALLOW_THREADS if (edit_) {
            // Taken after the GIL is given up. A thread that waited here with the GIL would stop
            // the one inside the store from ever getting back into Python. The guard's block ends
            // before the GIL is taken again, so the two are not held together.
            std::lock_guard<std::mutex> hold(*edit_->lock);
            // Tested under the lock, since the edit can be closed while this thread waits. If
            // thread A is in close() and thread B in get(), B wakes to find NULL and reports
            // kClosed (-1) instead of handing a dead edit to the store.
            status = edit_->edit ? static_cast<int>(call(edit_->edit)) : kClosed;
        }
        else if (file_) {
            // The cast gives the lambda the const handle type for which the File overloads are
            // declared.
            status = static_cast<int>(call(static_cast<F>(file_)));
        }
        else {
            status = static_cast<int>(call(path_.get()));
        }
        Py_END_ALLOW_THREADS return status;
    }

private:
    CText path_;
    EditObject* edit_ = nullptr;
    pelko_file* file_ = nullptr;
};

// A closed edit has to be told apart before the error record is read: the store was not called, so
// the record would describe some earlier failure or none.
PyObject* Raise(int status, PyObject* section, PyObject* option) {
    return status == kClosed ? RaiseClosedEdit() : RaiseStatus(section, option);
}

// ---------------------------------------------------------------------
// Argument checks for the METH_FASTCALL functions

bool Arity(const char* name, Py_ssize_t n, Py_ssize_t low, Py_ssize_t high) {
    // METH_FASTCALL passes a bare array and a count, so CPython has not checked the number of
    // arguments. This must come before args is indexed. Both bounds are inclusive: get takes 4 to
    // 5, the fifth being the fallback.
    if (n >= low && n <= high) return true;
    PyErr_Format(PyExc_TypeError, "%s() takes %zd to %zd arguments (%zd given)", name, low, high, n);
    return false;
}

// Builds a list of names, or of (name, value) pairs when with_values is true. The values array is
// read only in the second case, so a caller must ask for pairs only with a list that was filled
// with values. The C list stays the caller's to free, also when this returns NULL.
PyObject* ListToPython(const pelko_list* list, bool binary, bool with_values) {
    PyObject* out = PyList_New(static_cast<Py_ssize_t>(list->count));
    if (!out) return nullptr;
    for (size_t i = 0; i < list->count; ++i) {
        PyObject* item = ToPython(list->names[i], std::strlen(list->names[i]), binary);
        // The pair takes its own references, so the name and value are released here whatever the
        // outcome. If the value or the tuple could not be made, item becomes NULL and the check
        // below ends the whole conversion with the exception already set.
        if (item && with_values) {
            const char* text = list->values[i];  // NULL: an entry without a value
            PyObject* value = text ? ToPython(text, std::strlen(text), binary) : Py_NewRef(Py_None);
            PyObject* pair = value ? PyTuple_Pack(2, item, value) : nullptr;
            Py_XDECREF(value);
            Py_DECREF(item);
            item = pair;
        }
        if (!item) {
            // The slots not yet filled are still NULL, which a list's deallocator accepts, so a
            // half-built list can simply be dropped.
            Py_DECREF(out);
            return nullptr;
        }
        // Hands the reference to the list without a DECREF. The macro does not release an old
        // item, which is right only because the slot of a new list is empty.
        PyList_SET_ITEM(out, static_cast<Py_ssize_t>(i), item);
    }
    return out;
}

// ---------------------------------------------------------------------
// Reads

// get(target, section, option, binary[, fallback]) -> str | bytes
PyObject* PyGet(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("get", n, 4, 5)) return nullptr;
    Target target;
    CText section, option;
    if (!target.Set(args[0]) || !section.Set(args[1], "section") || !option.Set(args[2], "option")) return nullptr;
    const int binary = PyObject_IsTrue(args[3]);
    if (binary < 0) return nullptr;
    // Short values are read into the stack, which spares an allocation and a second call. One that
    // does not fit in 512 bytes gives PELKO_TOO_SMALL and is read again into memory the store
    // allocates.
    char small[512];
    size_t length = 0;
    int status =
        target.Run([&](auto where) { return Get(where, section.get(), option.get(), small, sizeof small, &length); });
    if (status == PELKO_OK) return ToPython(small, length, binary);
    if (status == PELKO_TOO_SMALL) {  // a long value: read it whole
        char* value = nullptr;
        // The status is overwritten on purpose. Between the two reads the file may change, so the
        // second can fail in its own way, for example with PELKO_NOT_FOUND, and then falls through
        // to the fallback and error handling below like a first read.
        status = target.Run([&](auto where) { return GetAlloc(where, section.get(), option.get(), &value, &length); });
        if (status == PELKO_OK) {
            PyObject* out = ToPython(value, length, binary);
            // Freed whether or not the conversion worked; if it failed, out is NULL and its
            // exception is passed on.
            pelko_free(value);
            return out;
        }
    }
    // The fallback stands in for a missing value only; other failures still raise. It is
    // recognised by the argument count, so None can be given as a fallback, and it comes back as
    // the same object, not converted to match binary.
    if (status == PELKO_NOT_FOUND && n == 5) return Py_NewRef(args[4]);
    return Raise(status, args[1], args[2]);
}

// get_int(target, section, option[, fallback]) -> int
PyObject* PyGetInt(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("get_int", n, 3, 4)) return nullptr;
    Target target;
    CText section, option;
    if (!target.Set(args[0]) || !section.Set(args[1], "section") || !option.Set(args[2], "option")) return nullptr;
    int64_t value = 0;
    const int status = target.Run([&](auto where) { return GetInt(where, section.get(), option.get(), &value); });
    if (status == PELKO_OK) return PyLong_FromLongLong(value);
    // As in PyGet, a fallback answers PELKO_NOT_FOUND and nothing else. Any other status raises
    // even when a fallback was given.
    if (status == PELKO_NOT_FOUND && n == 4) return Py_NewRef(args[3]);
    return Raise(status, args[1], args[2]);
}

// get_bool(target, section, option[, fallback]) -> bool
PyObject* PyGetBool(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("get_bool", n, 3, 4)) return nullptr;
    Target target;
    CText section, option;
    if (!target.Set(args[0]) || !section.Set(args[1], "section") || !option.Set(args[2], "option")) return nullptr;
    bool value = false;
    const int status = target.Run([&](auto where) { return GetBool(where, section.get(), option.get(), &value); });
    if (status == PELKO_OK) return PyBool_FromLong(value);
    if (status == PELKO_NOT_FOUND && n == 4) return Py_NewRef(args[3]);
    return Raise(status, args[1], args[2]);
}

// sections(target, binary) -> list; [] for a missing file
PyObject* PySections(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("sections", n, 2, 2)) return nullptr;
    Target target;
    if (!target.Set(args[0])) return nullptr;
    const int binary = PyObject_IsTrue(args[1]);
    if (binary < 0) return nullptr;
    pelko_list* list = nullptr;
    const int status = target.Run([&](auto where) { return Sections(where, &list); });
    // Tested before the general failure check, otherwise a missing file would raise.
    if (status == PELKO_NOT_FOUND) return PyList_New(0);
    if (status != PELKO_OK) return Raise(status, nullptr, nullptr);
    PyObject* out = ListToPython(list, binary, false);
    pelko_list_free(list);
    return out;
}

// Shared by entries() and items(): the section's list, or an exception.
PyObject* SectionList(PyObject* const* args, Py_ssize_t n, const char* name, bool with_values) {
    if (!Arity(name, n, 3, 3)) return nullptr;
    Target target;
    CText section;
    if (!target.Set(args[0]) || !section.Set(args[1], "section")) return nullptr;
    const int binary = PyObject_IsTrue(args[2]);
    if (binary < 0) return nullptr;
    pelko_list* list = nullptr;
    // Both branches return pelko_status, so one lambda serves names and pairs. The with_values
    // flag must be the same one given to ListToPython below, as it decides whether the values are
    // there to read.
    const int status = target.Run([&](auto where) {
        return with_values ? EntryValues(where, section.get(), &list) : Entries(where, section.get(), &list);
    });
    // Unlike sections(), a target or section that is not found raises here, with the section name
    // kept for the exception and no option.
    if (status != PELKO_OK) return Raise(status, args[1], nullptr);
    PyObject* out = ListToPython(list, binary, with_values);
    pelko_list_free(list);
    return out;
}

// entries(target, section, binary) -> list of names
PyObject* PyEntries(PyObject*, PyObject* const* args, Py_ssize_t n) { return SectionList(args, n, "entries", false); }

// items(target, section, binary) -> list of (name, value)
PyObject* PyItems(PyObject*, PyObject* const* args, Py_ssize_t n) { return SectionList(args, n, "items", true); }

// has_section(target, section) -> bool
PyObject* PyHasSection(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("has_section", n, 2, 2)) return nullptr;
    Target target;
    CText section;
    if (!target.Set(args[0]) || !section.Set(args[1], "section")) return nullptr;
    pelko_list* list = nullptr;
    // Existence is found by listing the section's entries and dropping the list, so the cost grows
    // with the section. An empty section counts as present when the store lists it with PELKO_OK.
    const int status = target.Run([&](auto where) { return Entries(where, section.get(), &list); });
    // Freed before the status is looked at, so that all three exits below are covered. After a
    // failure list may still be NULL.
    pelko_list_free(list);
    if (status == PELKO_OK) Py_RETURN_TRUE;
    if (status == PELKO_NOT_FOUND) Py_RETURN_FALSE;
    return Raise(status, args[1], nullptr);
}

// ---------------------------------------------------------------------
// Writes: each returns None or raises

// Runs a write that takes the target and `texts` names or values; the
// one at `none_at` may be None (a NULL pointer: an entry without a value).
template <class Write>
PyObject* WriteCall(PyObject* const* args, Py_ssize_t n, const char* name, Py_ssize_t texts, const char* const* what,
                    Write write, Py_ssize_t none_at = -1) {
    // Exactly the target plus `texts` arguments. The text array holds three, so `texts` must lie
    // between 1 and 3: the failure path reads args[1] as the section without a further check.
    if (!Arity(name, n, texts + 1, texts + 1)) return nullptr;
    Target target;
    CText text[3];
    if (!target.Set(args[0])) return nullptr;
    // Text i comes from args[i + 1], since args[0] is the target, and what[i] names it in the
    // error message. The default none_at of -1 matches no index, so None is then refused for all
    // of them.
    for (Py_ssize_t i = 0; i < texts; ++i)
        if (!text[i].Set(args[i + 1], what[i], i == none_at)) return nullptr;
    const int status = target.Run([&](auto where) { return write(where, text); });
    if (status != PELKO_OK) return Raise(status, args[1], texts > 1 ? args[2] : nullptr);
    Py_RETURN_NONE;
}

// WriteCall reads these labels only as far as its `texts` count, so one table serves set (3
// texts), delete_entry (2) and delete_section (1).
const char* const kSectionOptionValue[] = {"section", "option", "value"};
const char* const kSectionNew[] = {"section", "new name"};
const char* const kSectionOptionNew[] = {"section", "option", "new name"};

// The last argument, 2, counts among the texts and not in args: it is the value, args[3]. A None
// there reaches the store as a NULL pointer, which differs from an empty string.
PyObject* PySet(PyObject*, PyObject* const* args, Py_ssize_t n) {
    return WriteCall(
        args, n, "set", 3, kSectionOptionValue,
        [](auto where, CText* t) { return Set(where, t[0].get(), t[1].get(), t[2].get()); }, 2);
}

PyObject* PyDeleteEntry(PyObject*, PyObject* const* args, Py_ssize_t n) {
    return WriteCall(args, n, "delete_entry", 2, kSectionOptionValue,
                     [](auto where, CText* t) { return DeleteEntry(where, t[0].get(), t[1].get()); });
}

PyObject* PyDeleteSection(PyObject*, PyObject* const* args, Py_ssize_t n) {
    return WriteCall(args, n, "delete_section", 1, kSectionOptionValue,
                     [](auto where, CText* t) { return DeleteSection(where, t[0].get()); });
}

PyObject* PyClearSection(PyObject*, PyObject* const* args, Py_ssize_t n) {
    return WriteCall(args, n, "clear_section", 1, kSectionOptionValue,
                     [](auto where, CText* t) { return ClearSection(where, t[0].get()); });
}

PyObject* PyRenameSection(PyObject*, PyObject* const* args, Py_ssize_t n) {
    return WriteCall(args, n, "rename_section", 2, kSectionNew,
                     [](auto where, CText* t) { return RenameSection(where, t[0].get(), t[1].get()); });
}

PyObject* PyRenameEntry(PyObject*, PyObject* const* args, Py_ssize_t n) {
    return WriteCall(args, n, "rename_entry", 3, kSectionOptionNew,
                     [](auto where, CText* t) { return RenameEntry(where, t[0].get(), t[1].get(), t[2].get()); });
}

// get_all(target, section, option, binary) -> list of values (None: no value)
PyObject* PyGetAll(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("get_all", n, 4, 4)) return nullptr;
    Target target;
    CText section, option;
    if (!target.Set(args[0]) || !section.Set(args[1], "section") || !option.Set(args[2], "option")) return nullptr;
    const int binary = PyObject_IsTrue(args[3]);
    if (binary < 0) return nullptr;
    pelko_list* list = nullptr;
    const int status = target.Run([&](auto where) { return GetAll(where, section.get(), option.get(), &list); });
    if (status != PELKO_OK) return Raise(status, args[1], args[2]);
    // The values are taken out of full pairs, so that ListToPython stays the one place that
    // handles entries without a value. For instance [("k", "a"), ("k", None)] becomes ["a", None],
    // in the same order.
    PyObject* pairs = ListToPython(list, binary, true);
    pelko_list_free(list);
    if (!pairs) return nullptr;
    PyObject* out = PyList_New(PyList_GET_SIZE(pairs));
    // PyTuple_GET_ITEM lends its reference while PyList_SET_ITEM keeps the one it gets, so a new
    // one is made between them. Without it, dropping pairs would free values that the result still
    // holds.
    for (Py_ssize_t i = 0; out && i < PyList_GET_SIZE(pairs); ++i)
        PyList_SET_ITEM(out, i, Py_NewRef(PyTuple_GET_ITEM(PyList_GET_ITEM(pairs, i), 1)));
    Py_DECREF(pairs);
    return out;
}

// The arguments of the localized reads: (target, section, option, locale,
// binary[, fallback]); locale None reads the option itself.
struct LocalizedRead {
    // Kept together in one object because the C strings belong to the CText members and must stay
    // alive until Run has returned.
    Target target;
    CText section, option, locale;
    int binary = 0;

    // Stops at the first argument that fails, with its Python exception set. The arity check has
    // to stay first, as the rest index args up to 4. The fallback, args[5], is left to the caller.
    // A truth test that raises gives -1 and so false.
    bool Parse(const char* name, PyObject* const* args, Py_ssize_t n) {
        if (!Arity(name, n, 5, 6) || !target.Set(args[0]) || !section.Set(args[1], "section") ||
            !option.Set(args[2], "option") || !locale.Set(args[3], "locale", true))
            return false;
        binary = PyObject_IsTrue(args[4]);
        return binary >= 0;
    }
};

// get_localized(target, section, option, locale, binary[, fallback]) -> str | bytes
PyObject* PyGetLocalized(PyObject*, PyObject* const* args, Py_ssize_t n) {
    LocalizedRead read;
    if (!read.Parse("get_localized", args, n)) return nullptr;
    char* value = nullptr;
    size_t length = 0;
    // Asks for an allocated value at once, without PyGet's try with a small buffer, so there is
    // one store call and one pelko_free for any length.
    const int status = read.target.Run([&](auto where) {
        return GetLocalized(where, read.section.get(), read.option.get(), read.locale.get(), &value, &length);
    });
    // Must come before the general check, which would turn the missing value into an exception.
    // Nothing is converted or freed on this path.
    if (status == PELKO_NOT_FOUND && n == 6) return Py_NewRef(args[5]);
    if (status != PELKO_OK) return Raise(status, args[1], args[2]);
    PyObject* out = ToPython(value, length, read.binary);
    pelko_free(value);
    return out;
}

// get_list(target, section, option, locale, binary[, fallback]) -> list of items
PyObject* PyGetList(PyObject*, PyObject* const* args, Py_ssize_t n) {
    LocalizedRead read;
    if (!read.Parse("get_list", args, n)) return nullptr;
    pelko_list* list = nullptr;
    const int status = read.target.Run(
        [&](auto where) { return GetList(where, read.section.get(), read.option.get(), read.locale.get(), &list); });
    if (status == PELKO_NOT_FOUND && n == 6) return Py_NewRef(args[5]);
    if (status != PELKO_OK) return Raise(status, args[1], args[2]);
    // The items of the value arrive in the list's names, hence false for with_values.
    PyObject* out = ListToPython(list, read.binary, false);
    pelko_list_free(list);
    return out;
}

// match(target, pattern, binary) -> list of (full name, value)
PyObject* PyMatch(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("match", n, 3, 3)) return nullptr;
    Target target;
    CText pattern;
    if (!target.Set(args[0]) || !pattern.Set(args[1], "pattern")) return nullptr;
    const int binary = PyObject_IsTrue(args[2]);
    if (binary < 0) return nullptr;
    pelko_list* list = nullptr;
    const int status = target.Run([&](auto where) { return Match(where, pattern.get(), &list); });
    // A search that finds nothing is an ordinary answer, so it gives [] instead of an exception.
    // For other failures no section is named, because the argument is a pattern.
    if (status == PELKO_NOT_FOUND) return PyList_New(0);
    if (status != PELKO_OK) return Raise(status, nullptr, nullptr);
    PyObject* out = ListToPython(list, binary, true);
    pelko_list_free(list);
    return out;
}

// add(target, section, option, value); value None: an entry without a value
PyObject* PyAdd(PyObject*, PyObject* const* args, Py_ssize_t n) {
    // Takes the same arguments as set, with None allowed for the value at text index 2, but calls
    // the store's add, the operation for repeated entries.
    return WriteCall(
        args, n, "add", 3, kSectionOptionValue,
        [](auto where, CText* t) { return Add(where, t[0].get(), t[1].get(), t[2].get()); }, 2);
}

// delete_entry_all(target, section, option)
PyObject* PyDeleteAll(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("delete_entry_all", n, 3, 3)) return nullptr;
    Target target;
    CText section, option;
    if (!target.Set(args[0]) || !section.Set(args[1], "section") || !option.Set(args[2], "option")) return nullptr;
    const int status = target.Run([&](auto where) { return DeleteAll(where, section.get(), option.get()); });
    if (status != PELKO_OK) return Raise(status, args[1], args[2]);
    Py_RETURN_NONE;
}

// file_open(path, dialect) -> File; dialect None or "auto" chooses by name
PyObject* PyFileOpen(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("file_open", n, 2, 2)) return nullptr;
    CText path, dialect;
    if (!path.Set(args[0], "path")) return nullptr;
    // True when the argument is None, that is, when the choice is left to the store. The dialect
    // text is then never set, and NULL is passed in its place.
    const bool chosen = args[1] == Py_None;
    if (!chosen && !dialect.Set(args[1], "dialect")) return nullptr;
    pelko_file* file = nullptr;
    if (pelko_file_open(path.get(), chosen ? nullptr : dialect.get(), &file) != PELKO_OK)
        return RaiseStatus(nullptr, nullptr);
    // The handle is opened first, so if the object cannot be made it has to be closed by hand
    // here; FileDealloc will never see it.
    auto* self = PyObject_New(FileObject, FileType);
    if (!self) {
        pelko_file_close(file);
        return nullptr;
    }
    // PyObject_New leaves this field uninitialised. It is set at once, before anything could drop
    // the object and make FileDealloc read it.
    self->file = file;
    return reinterpret_cast<PyObject*>(self);
}

// file_dialect(file) -> str
PyObject* PyFileDialect(PyObject*, PyObject* object) {
    // The check guards the cast below, which would otherwise read another object's memory as a
    // FileObject.
    if (Py_TYPE(object) != FileType) return PyErr_Format(PyExc_TypeError, "a File is needed");
    return PyUnicode_FromString(pelko_file_dialect(reinterpret_cast<FileObject*>(object)->file));
}

// dialect_for(path) -> (name, reason)
PyObject* PyDialectFor(PyObject*, PyObject* path_object) {
    CText path;
    if (!path.Set(path_object, "path")) return nullptr;
    const char* name = nullptr;
    const char* reason = nullptr;
    if (pelko_dialect_for(path.get(), &name, &reason) != PELKO_OK) return RaiseStatus(nullptr, nullptr);
    // Both texts are copied into new str objects. They are not freed here, unlike the values from
    // the allocating reads.
    return Py_BuildValue("(ss)", name, reason);
}

// dialects() -> list of names
PyObject* PyDialects(PyObject*, PyObject*) {
    pelko_list* list = nullptr;
    if (pelko_dialects(&list) != PELKO_OK) return RaiseStatus(nullptr, nullptr);
    PyObject* out = ListToPython(list, false, false);
    pelko_list_free(list);
    return out;
}

// flush(path)
PyObject* PyFlush(PyObject*, PyObject* path_object) {
    CText path;
    if (!path.Set(path_object, "path")) return nullptr;
    // Declared outside the macro pair so that it survives the block they form. The exception can
    // be raised only after the GIL has been taken back.
    pelko_status status;
    Py_BEGIN_ALLOW_THREADS status = pelko_flush(path.get());
    Py_END_ALLOW_THREADS if (status != PELKO_OK) return RaiseStatus(nullptr, nullptr);
    Py_RETURN_NONE;
}

// name_key(name) -> bytes: the form in which the store compares names
PyObject* PyNameKey(PyObject*, PyObject* name_object) {
    CText name;
    if (!name.Set(name_object, "name")) return nullptr;
    // Room for as many bytes as the name has, plus the NUL: "Abc" gets 4. Should the store need
    // more, its status is not PELKO_OK and the call raises. The bytes object ends at the first
    // NUL, so unused room is not returned.
    std::string key(std::strlen(name.get()) + 1, '\0');
    if (pelko_name_key(name.get(), key.data(), key.size()) != PELKO_OK) return RaiseStatus(nullptr, nullptr);
    return PyBytes_FromString(key.c_str());
}

// set_lock_wait(milliseconds)
PyObject* PySetLockWait(PyObject*, PyObject* milliseconds) {
    const long long ms = PyLong_AsLongLong(milliseconds);
    // -1 is also what a failed conversion returns, so the error indicator decides. A real -1 goes
    // on to the store, whose status says whether it is accepted.
    if (ms == -1 && PyErr_Occurred()) return nullptr;
    if (pelko_set_lock_wait(ms) != PELKO_OK) return RaiseStatus(nullptr, nullptr);
    Py_RETURN_NONE;
}

// ---------------------------------------------------------------------
// Edits

// edit_open(path[, dialect]) -> Edit; waits for the file's writer lock
// without the GIL.  dialect None: auto; not given: profile.
PyObject* PyEditOpen(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("edit_open", n, 1, 2)) return nullptr;
    CText path, dialect;
    if (!path.Set(args[0], "path")) return nullptr;
    const bool chosen = n == 2 && args[1] == Py_None;
    if (n == 2 && !chosen && !dialect.Set(args[1], "dialect")) return nullptr;
    // Three cases: no second argument means "profile", None means NULL and so the store's own
    // choice, and otherwise the named dialect is used. Only the last reads the dialect text.
    const char* rules = n == 1 ? "profile" : chosen ? nullptr : dialect.get();
    // The object and its mutex are made before the edit is opened. Once the writer lock is held
    // nothing more can fail, so there is no path on which an open edit would have to be undone.
    auto* self = PyObject_New(EditObject, EditType);
    if (!self) return nullptr;
    // Must precede the first Py_DECREF(self): EditDealloc reads both fields, and PyObject_New has
    // not cleared them.
    self->edit = nullptr;
    // The nothrow form gives NULL when memory runs out, which becomes a MemoryError. A C++
    // exception must not pass through the interpreter's C frames.
    self->lock = new (std::nothrow) std::mutex;
    if (!self->lock) {
        Py_DECREF(self);
        return PyErr_NoMemory();
    }
    pelko_status status;
    pelko_edit* edit = nullptr;
    // Opened into a local, and stored in the object after success. The wait for another writer can
    // be long, so the GIL is free meanwhile and other Python threads, perhaps the one holding the
    // file, can go on.
    Py_BEGIN_ALLOW_THREADS status = pelko_edit_open_dialect(path.get(), rules, &edit);
    Py_END_ALLOW_THREADS if (status != PELKO_OK) {
        Py_DECREF(self);
        return RaiseStatus(nullptr, nullptr);
    }
    self->edit = edit;
    return reinterpret_cast<PyObject*>(self);
}

// Uses the same lock and closed test as Target::Run. The edit pointer is kept after the commit, so
// later calls still reach the store, and the edit is freed by close() or by EditDealloc.
PyObject* EditCommit(PyObject* self, PyObject*) {
    auto* e = reinterpret_cast<EditObject*>(self);
    int status;
    // The inner braces end the guard before the GIL is taken back, so this thread does not wait
    // for the GIL while others wait for the edit.
    Py_BEGIN_ALLOW_THREADS {
        std::lock_guard<std::mutex> hold(*e->lock);
        status = e->edit ? static_cast<int>(pelko_edit_commit(e->edit)) : kClosed;
    }
    Py_END_ALLOW_THREADS if (status != PELKO_OK) return Raise(status, nullptr, nullptr);
    Py_RETURN_NONE;
}

// Waits for a call in flight, then closes and clears the pointer in one locked step. Run and
// EditCommit test that pointer under the same lock, so they see either a live edit or NULL. A
// second close, or EditDealloc later, passes NULL on to the store.
PyObject* EditClose(PyObject* self, PyObject*) {
    auto* e = reinterpret_cast<EditObject*>(self);
    Py_BEGIN_ALLOW_THREADS {
        std::lock_guard<std::mutex> hold(*e->lock);
        pelko_edit_close(e->edit);
        e->edit = nullptr;
    }
    Py_END_ALLOW_THREADS Py_RETURN_NONE;
}

// _repeat_get(path, section, option, count) -> nanoseconds per call: the
// same read as get() made `count` times straight through the C API, for
// benchmarks that compare the two in one process.
PyObject* PyRepeatGet(PyObject*, PyObject* const* args, Py_ssize_t n) {
    if (!Arity("_repeat_get", n, 4, 4)) return nullptr;
    CText path, section, option;
    if (!path.Set(args[0], "path") || !section.Set(args[1], "section") || !option.Set(args[2], "option"))
        return nullptr;
    const long long count = PyLong_AsLongLong(args[3]);
    // A failed conversion gives -1 and so lands here as well; its exception is kept, and
    // ValueError is raised only for a real zero or negative count. The division at the end relies
    // on a positive count.
    if (count <= 0) return PyErr_Occurred() ? nullptr : PyErr_Format(PyExc_ValueError, "count must be positive");
    std::chrono::steady_clock::time_point start, end;
    // The buffer has the size PyGet uses, to keep the two comparable. It and length live inside
    // the macro's block, while start and end are declared outside because the result is worked out
    // after it.
    Py_BEGIN_ALLOW_THREADS char value[512];
    size_t length = 0;
    start = std::chrono::steady_clock::now();
    for (long long i = 0; i < count; ++i)
        pelko_get(path.get(), section.get(), option.get(), value, sizeof value, &length);
    end = std::chrono::steady_clock::now();
    Py_END_ALLOW_THREADS const std::chrono::duration<double, std::nano> took = end - start;
    // For example 3,000,000 ns over 1,000 reads gives 3000.0. The mean includes the loop itself
    // but not the argument conversion or the release of the GIL.
    return PyFloat_FromDouble(took.count() / static_cast<double>(count));
}

// set_error_factory(callable): how failed calls become exceptions
PyObject* PySetErrorFactory(PyObject*, PyObject* factory) {
    // The new reference is stored before the old one is dropped, so code run by the old factory's
    // destruction already finds the new one. The callable is not checked here; a bad one shows up
    // at the next failed call.
    Py_XSETREF(error_factory, Py_NewRef(factory));
    Py_RETURN_NONE;
}

// A METH_FASTCALL function takes an array and a count, which is not the PyCFunction signature, so
// the pointer goes through void (*)() to keep compilers from warning about the cast. CPython picks
// the real signature by the flag, so a function listed with FAST must have those three parameters.
#define FAST(name, fn, doc) \
    { name, reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(fn)), METH_FASTCALL, doc }

// Entries with METH_O or METH_NOARGS have their argument count checked by CPython; those made with
// FAST check it themselves through Arity. The null entry ends the table.
PyMethodDef methods[] = {
    FAST("get", PyGet, "get(target, section, option, binary[, fallback])"),
    FAST("get_int", PyGetInt, "get_int(target, section, option[, fallback])"),
    FAST("get_bool", PyGetBool, "get_bool(target, section, option[, fallback])"),
    FAST("sections", PySections, "sections(target, binary): [] for a missing file"),
    FAST("entries", PyEntries, "entries(target, section, binary)"),
    FAST("items", PyItems, "items(target, section, binary)"),
    FAST("has_section", PyHasSection, "has_section(target, section)"),
    FAST("set", PySet, "set(target, section, option, value): value None writes the name alone"),
    FAST("delete_entry", PyDeleteEntry, "delete_entry(target, section, option)"),
    FAST("delete_section", PyDeleteSection, "delete_section(target, section)"),
    FAST("clear_section", PyClearSection, "clear_section(target, section)"),
    FAST("rename_section", PyRenameSection, "rename_section(target, section, new_name)"),
    FAST("rename_entry", PyRenameEntry, "rename_entry(target, section, option, new_name)"),
    {"flush", PyFlush, METH_O, "flush(path)"},
    {"set_lock_wait", PySetLockWait, METH_O, "set_lock_wait(milliseconds)"},
    {"name_key", PyNameKey, METH_O, "name_key(name) -> bytes"},
    FAST("edit_open", PyEditOpen, "edit_open(path[, dialect]) -> Edit"),
    FAST("get_all", PyGetAll, "get_all(target, section, option, binary)"),
    FAST("match", PyMatch, "match(target, pattern, binary)"),
    FAST("get_localized", PyGetLocalized, "get_localized(target, section, option, locale, binary[, fallback])"),
    FAST("get_list", PyGetList, "get_list(target, section, option, locale, binary[, fallback])"),
    FAST("add", PyAdd, "add(target, section, option, value)"),
    FAST("delete_entry_all", PyDeleteAll, "delete_entry_all(target, section, option)"),
    FAST("file_open", PyFileOpen, "file_open(path, dialect) -> File"),
    {"file_dialect", PyFileDialect, METH_O, "file_dialect(file) -> str"},
    {"dialect_for", PyDialectFor, METH_O, "dialect_for(path) -> (name, reason)"},
    {"dialects", PyDialects, METH_NOARGS, "dialects() -> list of names"},
    FAST("_repeat_get", PyRepeatGet, "_repeat_get(path, section, option, count) -> ns per call"),
    {"set_error_factory", PySetErrorFactory, METH_O, "set_error_factory(callable)"},
    {nullptr, nullptr, 0, nullptr}};

// The -1 says that the module keeps its state in globals, here the error factory and the two
// types, and so does not support being loaded separately in subinterpreters.
PyModuleDef module = {PyModuleDef_HEAD_INIT,
                      "pelko._store",
                      "The store's C API; use pelko.IniFile instead.",
                      -1,
                      methods,
                      nullptr,
                      nullptr,
                      nullptr,
                      nullptr};

}  // namespace
}  // namespace pelko_python

PyMODINIT_FUNC PyInit__store(void) {
    using namespace pelko_python;
    // The types are made before the module, so that no function can be called while EditType or
    // FileType is NULL. The globals keep the references returned here for the life of the process.
    EditType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&edit_spec));
    if (!EditType) return nullptr;
    FileType = reinterpret_cast<PyTypeObject*>(PyType_FromSpec(&file_spec));
    if (!FileType) return nullptr;
    PyObject* m = PyModule_Create(&module);
    if (!m) return nullptr;
    // Adds a reference of its own and leaves the global's untouched. Only Edit is published by
    // name; File objects are reached through file_open.
    if (PyModule_AddObjectRef(m, "Edit", reinterpret_cast<PyObject*>(EditType)) < 0) {
        Py_DECREF(m);
        return nullptr;
    }
    return m;
}
