#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane {

// Consecutive fixed-width text fields laid over a record buffer.
class FieldLayout {
public:
    FieldLayout() = default;
    FieldLayout(std::initializer_list<int> widths);

    int count() const { return int(widths_.size()); }
    int width(int field) const { return widths_.at(field - 1); }   // fields count from 1
    int offset(int field) const { return offsets_.at(field - 1); }
    int total() const;

private:
    std::vector<int> widths_;
    std::vector<int> offsets_;
};

// A file of fixed-length records addressed by record number, read and written
// through one record buffer. Failures raise RunTimeError.
class RecordFile {
public:
    RecordFile() = default;
    RecordFile(const RecordFile&) = delete;
    RecordFile& operator=(const RecordFile&) = delete;
    ~RecordFile();

    void open(const std::string& name, int recordLength, FieldLayout layout);
    void close();
    bool isOpen() const { return fd_ >= 0; }

    float recordCount() const;
    void readRecord(std::int32_t number);
    void writeRecord(std::int32_t number);

    std::string fieldText(int field) const;
    void setField(int field, std::string_view text);
    const std::string& buffer() const { return buffer_; }

private:
    long long offsetOf(std::int32_t number) const;

    int fd_ = -1;
    std::string name_;
    int length_ = 0;
    FieldLayout layout_;
    std::string buffer_;
};

std::string encodeSingle(float value);
float decodeSingle(std::string_view text);
// A record number made from a floating value: nearest whole number, halves to even.
std::int32_t recordNumberOf(double value);

}  // namespace tolvane
