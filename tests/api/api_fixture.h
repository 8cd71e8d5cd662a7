// A scratch directory for the C API's tests, and short forms of its calls.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pelko_store.h"
#include "store/store_dir.h"

class ApiTest : public StoreDir {
protected:
    void SetUp() override {
        StoreDir::SetUp();
        pelko_set_lock_wait(10000);
    }

    // The value, or "<status name>" when the read fails.
    static std::string Value(const std::string& file, const char* section, const char* entry) {
        char* value = nullptr;
        size_t length = 0;
        pelko_status status = pelko_get_alloc(file.c_str(), section, entry, &value, &length);
        if (status != PELKO_OK) return std::string("<") + pelko_status_name(status) + ">";
        std::string copy(value, length);
        pelko_free(value);
        return copy;
    }

    // The names (and "name=value" with values) of a list.
    static std::vector<std::string> Items(pelko_list* list) {
        std::vector<std::string> items;
        for (size_t i = 0; list && i < list->count; ++i)
            items.push_back(list->values ? std::string(list->names[i]) + "=" + list->values[i] : list->names[i]);
        pelko_list_free(list);
        return items;
    }

    static const pelko_error& Error() { return *pelko_last_error(); }

    pelko_list* list_ = nullptr;
    char* text_ = nullptr;
};

// The error record matches what a failure should have said.
#define EXPECT_ERROR(status_, cause_, errno_, path_)                      \
    do {                                                                  \
        const pelko_error& e_ = *pelko_last_error();                      \
        EXPECT_EQ(e_.status, status_);                                    \
        EXPECT_EQ(e_.cause, cause_);                                      \
        EXPECT_EQ(e_.error_number, errno_) << e_.message;                 \
        EXPECT_EQ(std::string(e_.path), path_);                           \
        EXPECT_EQ(std::string(e_.message).find('\n'), std::string::npos); \
    } while (0)
