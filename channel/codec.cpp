/*
 * Turns Values into a tagged little-endian byte form and back, and frames them as method calls and
 * reply envelopes. Writer appends to one growing buffer and picks a put overload from the
 * alternative the Value holds; Reader walks a span with a cursor and checks each read against the
 * bytes left before taking it. Both carry a nesting depth through their recursive list and map
 * steps and throw CodecError at kMaxNestingDepth. Padding is measured from the start of the whole
 * buffer, so a value's bytes depend on what comes before it. For that reason each public function
 * writes or reads a whole call or envelope with one Writer or Reader.
 */
#include "channel/codec.h"

#include <bit>
#include <cmath>
#include <concepts>
#include <type_traits>
#include <utility>
#include <variant>

namespace sound {
namespace {

// Tag bytes of the value kinds.
inline constexpr std::uint8_t kTagNull = 0;
inline constexpr std::uint8_t kTagTrue = 1;
inline constexpr std::uint8_t kTagFalse = 2;
inline constexpr std::uint8_t kTagInt32 = 3;
inline constexpr std::uint8_t kTagInt64 = 4;
inline constexpr std::uint8_t kTagLargeInt = 5;  // obsolete decimal-text integer, never accepted
inline constexpr std::uint8_t kTagDouble = 6;
inline constexpr std::uint8_t kTagString = 7;
inline constexpr std::uint8_t kTagByteList = 8;
inline constexpr std::uint8_t kTagInt32List = 9;
inline constexpr std::uint8_t kTagInt64List = 10;
inline constexpr std::uint8_t kTagDoubleList = 11;
inline constexpr std::uint8_t kTagList = 12;
inline constexpr std::uint8_t kTagMap = 13;
inline constexpr std::uint8_t kTagFloatList = 14;

// Size prefixes: a size below 254 is its own byte; these bytes announce a wider size.
inline constexpr std::uint8_t kSize16 = 254;
// 255 announces a four-byte size; for example a size of 65536 is written as 255, 0, 0, 1, 0.
inline constexpr std::uint8_t kSize32 = 255;

// First byte of a reply envelope.
inline constexpr std::uint8_t kEnvelopeSuccess = 0;
// An error envelope goes on with a code string, then a message string or a null tag, then a
// details value.
inline constexpr std::uint8_t kEnvelopeError = 1;

// The unsigned integer with the same width as T, used to move T's bits in and out of the buffer.
template <typename T>
using BitsOf = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;

// True when a NaN sits anywhere inside value. NaN compares unordered, so a map key holding one
// would break the ordering that ValueMap relies on.
bool holdsNaN(const Value& value) {
    // Only doubles, double and float lists, lists and maps are examined; integer kinds cannot hold
    // a NaN.
    if (value.is<double>()) return std::isnan(value.as<double>());
    if (value.is<std::vector<double>>()) {
        for (double item : value.as<std::vector<double>>()) {
            if (std::isnan(item)) return true;
        }
    }
    if (value.is<std::vector<float>>()) {
        for (float item : value.as<std::vector<float>>()) {
            if (std::isnan(item)) return true;
        }
    }
    if (value.is<ValueList>()) {
        for (const Value& item : value.as<ValueList>()) {
            if (holdsNaN(item)) return true;
        }
    }
    if (value.is<ValueMap>()) {
        for (const auto& [key, item] : value.as<ValueMap>()) {
            if (holdsNaN(key) || holdsNaN(item)) return true;
        }
    }
    return false;
}

// Appends values to one message buffer; alignment is relative to the buffer's start.
class Writer {
  public:
    // Left public so that each encode function can move the finished buffer out.
    Bytes bytes;

    void byte(std::uint8_t value) { bytes.push_back(value); }

    template <std::unsigned_integral T>
    void littleEndian(T value) {
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // Byte i takes bits 8i to 8i+7, so the lowest byte comes first: 0x01020304 becomes 04
            // 03 02 01.
            bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        }
    }

    template <typename T>
    void number(T value) {
        // bit_cast keeps the exact bit pattern, so -0.0 and NaN payloads survive, and negative
        // integers go out as two's complement.
        littleEndian(std::bit_cast<BitsOf<T>>(value));
    }

    void size(std::size_t count) {
        // 253 fits in one byte. 254 needs 254, 254, 0 because 254 is itself a marker. 65535 is the
        // last 16-bit size. Anything above 0xFFFFFFFF throws.
        if (count < kSize16) {
            byte(static_cast<std::uint8_t>(count));
        } else if (count <= 0xFFFF) {
            byte(kSize16);
            littleEndian(static_cast<std::uint16_t>(count));
        } else if (count <= 0xFFFFFFFF) {
            byte(kSize32);
            littleEndian(static_cast<std::uint32_t>(count));
        } else {
            throw CodecError("Value is too large to encode");
        }
    }

    void align(std::size_t alignment) {
        // Zero bytes are added until the buffer length is a multiple of alignment; a buffer that
        // is already aligned gets none.
        while (bytes.size() % alignment != 0)
            bytes.push_back(0);
    }

    // Always writes a full string value with its tag, which is how method names and error codes
    // are framed, so the reader can read them back with value().
    void text(std::string_view text) {
        byte(kTagString);
        size(text.size());
        bytes.insert(bytes.end(), text.begin(), text.end());
    }

    template <typename T>
    void numberList(std::uint8_t tag, const std::vector<T>& items) {
        byte(tag);
        size(items.size());
        // Padding sits between the size and the first item and is written even for an empty list:
        // an empty int64 list at offset 0 is its tag, a 0 size and six zero bytes.
        align(sizeof(T));
        for (T item : items)
            number(item);
    }

    // depth counts the lists and maps that enclose value.
    void value(const Value& value, std::size_t depth) {
        // Value is viewed as its ValueVariant so std::visit can pick the put overload for the
        // alternative it holds.
        std::visit([&](const auto& item) { put(item, depth); },
                   static_cast<const ValueVariant&>(value));
    }

  private:
    static void checkDepth(std::size_t depth) {
        // A list or map at depth 63 is still allowed; one at depth 64, which is the 65th level,
        // throws.
        if (depth >= kMaxNestingDepth) throw CodecError("Value is nested too deeply to encode");
    }

    void put(std::monostate, std::size_t) { byte(kTagNull); }
    // A boolean carries no payload; its value lives in the tag.
    void put(bool item, std::size_t) { byte(item ? kTagTrue : kTagFalse); }
    void put(std::int32_t item, std::size_t) {
        byte(kTagInt32);
        number(item);
    }
    void put(std::int64_t item, std::size_t) {
        byte(kTagInt64);
        number(item);
    }
    // Of the scalars, only a double is aligned; int32 and int64 follow their tag directly.
    void put(double item, std::size_t) {
        byte(kTagDouble);
        align(sizeof(double));
        number(item);
    }
    void put(const std::string& item, std::size_t) { text(item); }
    void put(const Bytes& items, std::size_t) {
        byte(kTagByteList);
        size(items.size());
        bytes.insert(bytes.end(), items.begin(), items.end());
    }
    void put(const std::vector<std::int32_t>& items, std::size_t) {
        numberList(kTagInt32List, items);
    }
    void put(const std::vector<std::int64_t>& items, std::size_t) {
        numberList(kTagInt64List, items);
    }
    void put(const std::vector<double>& items, std::size_t) { numberList(kTagDoubleList, items); }
    void put(const std::vector<float>& items, std::size_t) { numberList(kTagFloatList, items); }
    // The depth is checked before any byte of this list is written.
    void put(const ValueList& items, std::size_t depth) {
        checkDepth(depth);
        byte(kTagList);
        size(items.size());
        for (const Value& item : items)
            value(item, depth + 1);
    }
    // Entries are written in the map's iteration order. Only keys are checked for NaN; a NaN in an
    // entry's value is written as is.
    void put(const ValueMap& entries, std::size_t depth) {
        checkDepth(depth);
        byte(kTagMap);
        size(entries.size());
        for (const auto& [key, item] : entries) {
            // The reader refuses such keys, so refuse to write them too.
            if (holdsNaN(key)) throw CodecError("Map key holds a NaN");
            value(key, depth + 1);
            value(item, depth + 1);
        }
    }
};

// Reads values from one message with bounds checks on every step.
class Reader {
  public:
    // Holds a view, not a copy, so the input must outlive the Reader and the spans that take()
    // returns.
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // This cannot wrap below zero, because every advance of position_ goes through need() first.
    std::size_t remaining() const noexcept { return bytes_.size() - position_; }
    bool atEnd() const noexcept { return position_ == bytes_.size(); }

    void expectEnd() const {
        if (!atEnd()) throw CodecError("Unexpected bytes after the end of the message");
    }

    std::uint8_t byte() {
        need(1);
        return bytes_[position_++];
    }

    template <std::unsigned_integral T>
    T littleEndian() {
        need(sizeof(T));
        T value = 0;
        for (std::size_t i = 0; i < sizeof(T); ++i) {
            // The reverse of Writer::littleEndian: byte i is shifted into bits 8i and up.
            value |= static_cast<T>(static_cast<T>(bytes_[position_ + i]) << (8 * i));
        }
        position_ += sizeof(T);
        return value;
    }

    template <typename T>
    T number() {
        return std::bit_cast<T>(littleEndian<BitsOf<T>>());
    }

    std::size_t size() {
        const std::uint8_t first = byte();
        // No check that the shortest form was used, so 254, 1, 0 reads as a size of 1. Any first
        // byte of 255 reads four more bytes.
        if (first < kSize16) return first;
        if (first == kSize16) return littleEndian<std::uint16_t>();
        return littleEndian<std::uint32_t>();
    }

    void align(std::size_t alignment) {
        // At position 1 with alignment 8 this gives (8 - 1) % 8 = 7 bytes; at position 8 it gives
        // (8 - 0) % 8 = 0. The padding is skipped without checking that it is zero.
        const std::size_t padding = (alignment - position_ % alignment) % alignment;
        need(padding);
        position_ += padding;
    }

    // The span points into the input, and need() rejects a count larger than what is left before
    // any copy is made.
    std::span<const std::uint8_t> take(std::size_t count) {
        need(count);
        const auto taken = bytes_.subspan(position_, count);
        position_ += count;
        return taken;
    }

    template <typename T>
    std::vector<T> numberList() {
        const std::size_t count = size();
        align(sizeof(T));
        // This runs after the padding is skipped, so padding is not counted, and dividing avoids
        // overflowing count * sizeof(T). With a count of 0x3FFFFFFF int32 items and 4 bytes left,
        // it throws before allocating.
        if (count > remaining() / sizeof(T)) throw CodecError("List size exceeds the message");
        std::vector<T> items(count);
        for (T& item : items)
            item = number<T>();
        return items;
    }

    // depth counts the lists and maps that enclose the value being read.
    Value value(std::size_t depth) {
        // The tag is read before any alignment, matching the writer, which pads only after the
        // tag.
        const std::uint8_t tag = byte();
        switch (tag) {
            case kTagNull:
                return Value();
            case kTagTrue:
                return Value(true);
            case kTagFalse:
                return Value(false);
            case kTagInt32:
                return Value(number<std::int32_t>());
            case kTagInt64:
                return Value(number<std::int64_t>());
            case kTagLargeInt:
                throw CodecError("Obsolete large integer kind is not supported");
            case kTagDouble:
                align(sizeof(double));
                return Value(number<double>());
            case kTagString: {
                // take() checks the size against the bytes left, so a huge string size throws
                // without allocating. The bytes are copied as they are, with no text validation.
                const auto text = take(size());
                return Value(std::string(text.begin(), text.end()));
            }
            case kTagByteList: {
                const auto items = take(size());
                return Value(Bytes(items.begin(), items.end()));
            }
            case kTagInt32List:
                return Value(numberList<std::int32_t>());
            case kTagInt64List:
                return Value(numberList<std::int64_t>());
            case kTagDoubleList:
                return Value(numberList<double>());
            case kTagFloatList:
                return Value(numberList<float>());
            case kTagList:
                return list(depth);
            case kTagMap:
                return map(depth);
        }
        // Tags the switch does not handle, such as 15 and above, fall through to this.
        throw CodecError("Unknown value kind " + std::to_string(tag));
    }

  private:
    void need(std::size_t count) const {
        if (count > remaining()) throw CodecError("Message ends in the middle of a value");
    }

    static void checkDepth(std::size_t depth) {
        if (depth >= kMaxNestingDepth) throw CodecError("Message is nested too deeply");
    }

    Value list(std::size_t depth) {
        // The depth is checked before the size is read, so a deep chain of list tags stops at
        // level 65.
        checkDepth(depth);
        const std::size_t count = size();
        // Every item takes at least its tag byte, which bounds the reservation by the input.
        if (count > remaining()) throw CodecError("List size exceeds the message");
        ValueList items;
        items.reserve(count);
        for (std::size_t i = 0; i < count; ++i)
            items.push_back(value(depth + 1));
        return Value(std::move(items));
    }

    Value map(std::size_t depth) {
        checkDepth(depth);
        const std::size_t count = size();
        // Every entry takes at least two tag bytes.
        if (count > remaining() / 2) throw CodecError("Map size exceeds the message");
        ValueMap entries;
        for (std::size_t i = 0; i < count; ++i) {
            // The key is checked for NaN before its value is read, so a NaN key fails even when no
            // value follows.
            Value key = value(depth + 1);
            if (holdsNaN(key)) throw CodecError("Map key holds a NaN");
            Value item = value(depth + 1);
            // emplace reports false when an equal key is already there. Two entries keyed by true
            // are refused instead of one silently replacing the other.
            if (!entries.emplace(std::move(key), std::move(item)).second) {
                throw CodecError("Map has a duplicate key");
            }
        }
        return Value(std::move(entries));
    }

    std::span<const std::uint8_t> bytes_;
    // The offset of the next unread byte within bytes_; alignment is measured from it.
    std::size_t position_ = 0;
};

}  // namespace

Bytes encodeValue(const Value& value) {
    Writer writer;
    writer.value(value, 0);
    return std::move(writer.bytes);
}

Value decodeValue(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    Value value = reader.value(0);
    reader.expectEnd();
    return value;
}

Bytes encodeMethodCall(std::string_view method, const Value& arguments) {
    Writer writer;
    // The name is written as a full string value, and decodeMethodCall reads it with value()
    // before checking its kind.
    writer.text(method);
    writer.value(arguments, 0);
    return std::move(writer.bytes);
}

MethodCall decodeMethodCall(std::span<const std::uint8_t> bytes) {
    Reader reader(bytes);
    Value method = reader.value(0);
    if (!method.is<std::string>()) throw CodecError("Method name is not a string");
    MethodCall call{std::move(method.as<std::string>()), Value()};
    // A call that ends after its name carries no arguments, which reads the same as null.
    if (!reader.atEnd()) call.arguments = reader.value(0);
    reader.expectEnd();
    return call;
}

Bytes encodeSuccessEnvelope(const Value& value) {
    Writer writer;
    writer.byte(kEnvelopeSuccess);
    writer.value(value, 0);
    return std::move(writer.bytes);
}

Bytes encodeErrorEnvelope(std::string_view code, std::optional<std::string_view> message,
                          const Value& details) {
    Writer writer;
    writer.byte(kEnvelopeError);
    writer.text(code);
    if (message) {
        writer.text(*message);
    } else {
        // A null tag stands in for the message; decodeEnvelope accepts only a string or null in
        // this place.
        writer.byte(kTagNull);
    }
    writer.value(details, 0);
    return std::move(writer.bytes);
}

Bytes encodeNotImplementedEnvelope() {
    // Empty bytes, which decodeEnvelope returns as a MethodReply left at its default kind,
    // kNotImplemented.
    return {};
}

MethodReply decodeEnvelope(std::span<const std::uint8_t> bytes) {
    MethodReply reply;
    if (bytes.empty()) return reply;  // not implemented
    Reader reader(bytes);
    // The empty case has already returned, so this read always has a byte.
    const std::uint8_t kind = reader.byte();
    if (kind == kEnvelopeSuccess) {
        reply.kind = MethodReply::Kind::kSuccess;
        reply.value = reader.value(0);
    } else if (kind == kEnvelopeError) {
        reply.kind = MethodReply::Kind::kError;
        Value code = reader.value(0);
        // The code must be a string; a null or number here throws.
        if (!code.is<std::string>()) throw CodecError("Error code is not a string");
        reply.errorCode = std::move(code.as<std::string>());
        Value message = reader.value(0);
        if (message.is<std::string>()) {
            reply.errorMessage = std::move(message.as<std::string>());
        } else if (!message.isNull()) {
            throw CodecError("Error message is neither a string nor null");
        }
        // Details may be any value, null included, but must be present: an error envelope that
        // stops after its message throws.
        reply.errorDetails = reader.value(0);
    } else {
        throw CodecError("Unknown reply envelope " + std::to_string(kind));
    }
    reader.expectEnd();
    return reply;
}

}  // namespace sound
