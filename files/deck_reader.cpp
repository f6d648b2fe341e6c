#include "files/deck_reader.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "files/deck_input.hpp"
#include "files/value_conversion.hpp"

namespace files {

namespace {

// One value of the deck as read: null, or its characters. A repeated value may meet integer and
// real items alike, so both readings are kept: the integer one as it streams by (an integer may
// be of any length), the real one as text (a real value is at most 100 characters; one more is
// kept so that a longer value is still seen as too long).
class DeckValue {
public:
    void clear() {
        null_ = true;
        length_ = 0;
        integer_.reset();
    }
    void add(char c) {
        null_ = false;
        if (length_ < sizeof text_) text_[length_] = c;
        ++length_;
        integer_.feed(c);
    }
    bool null() const { return null_; }
    const IntegerScan& integer() const { return integer_; }
    std::string_view realText() const { return {text_, std::min(length_, sizeof text_)}; }

private:
    bool null_ = true;
    std::size_t length_ = 0;
    char text_[maxRealLength + 1] = {};
    IntegerScan integer_;
};

// The targets of one readList call.
class ListTargets {
public:
    explicit ListTargets(std::initializer_list<ListItem> items) : items_(items) {}
    std::int64_t size() const { return static_cast<std::int64_t>(items_.size()); }
    bool isInteger(std::int64_t i) const { return at(i).integer() != nullptr; }
    void setInteger(std::int64_t i, std::int32_t value) { *at(i).integer() = value; }
    void setReal(std::int64_t i, double value) { *at(i).real() = value; }

private:
    const ListItem& at(std::int64_t i) const { return items_.begin()[i]; }
    std::initializer_list<ListItem> items_;
};

// The targets of one readIntegers call: the vector grows only to the last item given a value.
class IntegerRun {
public:
    IntegerRun(std::int32_t count, std::vector<std::int32_t>& values) : count_(count), values_(values) {}
    std::int64_t size() const { return std::max<std::int64_t>(count_, 0); }
    bool isInteger(std::int64_t) const { return true; }
    void setInteger(std::int64_t i, std::int32_t value) {
        const auto index = static_cast<std::size_t>(i);
        if (values_.size() <= index) values_.resize(index + 1, 0);
        values_[index] = value;
    }
    void setReal(std::int64_t, double) {}

private:
    std::int32_t count_;
    std::vector<std::int32_t>& values_;
};

bool endsValue(int c) { return c == ' ' || c == '\t' || c == ',' || c == '/' || c == '\n'; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A plain decimal starting at `at`: a sign, at most 15 significant digits with at most one
// decimal point, followed by a character in the text. It is the decimal m / 10^d with m and
// 10^d exact doubles, so one division rounds it correctly, as convertReal does. Returns where
// the number ends, or nullptr for anything else (an exponent, more digits, no digit, a number
// that runs to the end of the text).
const char* plainDecimal(const char* at, const char* end, double& value) {
    static constexpr double powersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                             1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                             1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const char* const start = at;
    bool negative = false;
    if (at < end && (*at == '+' || *at == '-')) negative = *at++ == '-';
    std::uint64_t mantissa = 0;
    int digits = 0;
    int fraction = 0;
    bool point = false;
    bool anyDigit = false;
    for (; at < end; ++at) {
        const char c = *at;
        if (c >= '0' && c <= '9') {
            anyDigit = true;
            if (point) ++fraction;
            if (mantissa == 0 && c == '0') continue;
            if (++digits > 15) return nullptr;
            mantissa = mantissa * 10 + static_cast<std::uint64_t>(c - '0');
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!anyDigit || at == end || static_cast<std::size_t>(at - start) > maxRealLength || fraction > 22) {
        return nullptr;
    }
    const double magnitude = static_cast<double>(mantissa) / powersOfTen[fraction];
    value = negative ? -magnitude : magnitude;
    return at;
}

// One line of two plain decimals (see readPlainPairs) at the start of `text`: the bytes it
// takes, its line end included, or 0 when the line is of another form or not all in the text.
std::size_t plainPairLine(std::string_view text, double& first, double& second) {
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at < end && isBlank(*at)) ++at;
    at = plainDecimal(at, end, first);
    if (at == nullptr || !(isBlank(*at) || *at == ',')) return 0;
    ++at;
    while (at < end && isBlank(*at)) ++at;
    at = plainDecimal(at, end, second);
    if (at == nullptr) return 0;
    const char separator = *at;
    if (separator != '\n') {
        // The rest of the line is passed over; a CR there ends the line as its LF does.
        if (!(isBlank(separator) || separator == ',' || separator == '/' || separator == '\r')) return 0;
        at = static_cast<const char*>(std::memchr(at, '\n', static_cast<std::size_t>(end - at)));
        if (at == nullptr) return 0;
    }
    return static_cast<std::size_t>(at + 1 - text.data());
}

// What a stretch of plain pair lines gave: records, the bytes they took, and whether they ended
// at a line of another form (rather than at the end of the text or of the room).
struct PlainPairs {
    std::size_t records;
    std::size_t bytes;
    bool otherForm;
};

PlainPairs plainPairLines(std::string_view text, double* first, double* second, std::size_t room) {
    PlainPairs pairs{0, 0, false};
    while (pairs.records < room) {
        const std::size_t line = plainPairLine(text.substr(pairs.bytes), first[pairs.records], second[pairs.records]);
        if (line == 0) {
            // Of another form when the line is all there; otherwise the text cut it off.
            pairs.otherForm = text.find('\n', pairs.bytes) != std::string_view::npos;
            break;
        }
        pairs.bytes += line;
        ++pairs.records;
    }
    return pairs;
}

// Pieces of about this many bytes, each converted on a thread of its own.
constexpr std::size_t parallelPiece = std::size_t{1} << 14;

// The whole lines of `text` cut into pieces at line ends. Each piece's lines are counted first,
// which places its records (a plain pair line is one record); then all pieces are converted at
// once. The records run up to the first line of another form, or to the end of the last piece
// that the room holds. Nothing when the first piece does not fit.
PlainPairs plainPairLinesInPieces(std::string_view text, double* first, double* second, std::size_t room,
                                  const DeckReader::ParallelFor& parallel) {
    const std::size_t whole = text.rfind('\n') + 1; // 0 when no line ends in the text
    std::vector<std::size_t> starts{0};
    while (starts.back() < whole) {
        const std::size_t cut = std::min(starts.back() + parallelPiece, whole);
        starts.push_back(cut == whole ? whole : text.find('\n', cut - 1) + 1);
    }
    const std::size_t pieces = starts.size() - 1;
    // Counting is quicker here than handing it out.
    std::vector<std::size_t> lines(pieces);
    for (std::size_t p = 0; p < pieces; ++p) {
        lines[p] = static_cast<std::size_t>(std::count(text.data() + starts[p], text.data() + starts[p + 1], '\n'));
    }
    std::vector<std::size_t> firstRecord(pieces + 1, 0);
    std::size_t fitting = 0;
    while (fitting < pieces && firstRecord[fitting] + lines[fitting] <= room) {
        firstRecord[fitting + 1] = firstRecord[fitting] + lines[fitting];
        ++fitting;
    }
    if (fitting == 0) return {0, 0, false};
    std::vector<PlainPairs> done(fitting);
    parallel(fitting, [&](std::size_t p) {
        const std::string_view piece = text.substr(starts[p], starts[p + 1] - starts[p]);
        done[p] = plainPairLines(piece, first + firstRecord[p], second + firstRecord[p], lines[p]);
    });
    PlainPairs pairs{0, 0, false};
    for (std::size_t p = 0; p < fitting; ++p) {
        pairs.records += done[p].records;
        pairs.bytes += done[p].bytes;
        if (done[p].records < lines[p]) {
            pairs.otherForm = true;
            break;
        }
    }
    return pairs;
}

} // namespace

class DeckReader::Impl {
public:
    explicit Impl(Units& units) : units_(units) {}

    template <class Targets>
    Result read(Targets& targets, bool atEndAllowed);
    std::size_t readPlainPairs(double* first, double* second, std::size_t room, const ParallelFor* parallel);
    void setReadAhead(std::size_t bytes) { input_.setCapacity(bytes); }

private:
    enum class Scan { value, endOfDeck };

    // Unit 1 is connected at the first read of the deck.
    void attachDeck() {
        if (deck_ != nullptr) return;
        deck_ = &units_.deck();
        input_.attach(*deck_);
    }
    Scan scanValue();
    bool plainReal(double& value);
    template <class Targets>
    void assign(Targets& targets, std::int64_t i);
    std::int32_t integerValue() const;
    double realValue() const;
    std::int32_t repeatCount() const;
    Result endOfDeck(bool atEndAllowed) const;
    [[noreturn]] void fail(ErrorCode code) const { throw RunError(code, Statement::read, deck_->name()); }

    Units& units_;
    Channel* deck_ = nullptr;
    DeckInput input_;
    DeckValue value_;
    // Items still to take value_ after the one that read it (r*value).
    std::int64_t repeatsLeft_ = 0;
    // The character that ended the previous value: ' ' (blank or tab), ',', '/' or '\n'.
    char lastSeparator_ = ',';
    // Whether a line end was passed while the latest value was being read.
    bool lineEndPassed_ = false;
    // Whether the deck stands at the start of a line, after the line end of the last statement.
    bool atLineStart_ = true;
};

template <class Targets>
DeckReader::Result DeckReader::Impl::read(Targets& targets, bool atEndAllowed) {
    attachDeck();
    repeatsLeft_ = 0;
    lastSeparator_ = ',';
    lineEndPassed_ = false;
    atLineStart_ = false;

    const std::int64_t count = targets.size();
    if (count == 0) {
        // A statement without items still takes one whole line.
        if (input_.peek() == DeckInput::end) return endOfDeck(atEndAllowed);
        input_.skipLine();
        atLineStart_ = true;
        return Result::ok;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        if (repeatsLeft_ > 0) {
            if (value_.null()) {
                // Null repeats change nothing: pass over them all at once.
                const std::int64_t passed = std::min(repeatsLeft_, count - i);
                repeatsLeft_ -= passed;
                i += passed - 1;
            } else {
                --repeatsLeft_;
                assign(targets, i);
            }
            continue;
        }
        if (lastSeparator_ == '/') break;
        if (!targets.isInteger(i)) {
            double value = 0.0;
            if (plainReal(value)) {
                targets.setReal(i, value);
                continue;
            }
        }
        if (scanValue() == Scan::endOfDeck) return endOfDeck(atEndAllowed);
        assign(targets, i);
    }
    if (!lineEndPassed_) input_.skipLine();
    // A line end passed before the last value leaves the deck inside the line that holds it.
    atLineStart_ = !lineEndPassed_ || lastSeparator_ == '\n';
    return Result::ok;
}

std::size_t DeckReader::Impl::readPlainPairs(double* first, double* second, std::size_t room,
                                             const ParallelFor* parallel) {
    attachDeck();
    std::size_t count = 0;
    while (atLineStart_ && count < room) {
        const std::string_view text = input_.buffered();
        PlainPairs pairs{};
        if (parallel != nullptr && text.size() >= 4 * parallelPiece) {
            pairs = plainPairLinesInPieces(text, first + count, second + count, room - count, *parallel);
        }
        if (pairs.records == 0) pairs = plainPairLines(text, first + count, second + count, room - count);
        count += pairs.records;
        input_.consume(pairs.bytes);
        // A line of another form ends it; a line cut off by the end of the buffer is read on.
        if (count == room || pairs.otherForm || !input_.readAhead()) break;
    }
    return count;
}

DeckReader::Result DeckReader::Impl::endOfDeck(bool atEndAllowed) const {
    if (!atEndAllowed) fail(ErrorCode::F6501);
    return Result::endOfDeck;
}

DeckReader::Impl::Scan DeckReader::Impl::scanValue() {
    lineEndPassed_ = false;
    value_.clear();
    int c = input_.peek();
    for (;; c = input_.peek()) {
        if (c == DeckInput::end) return Scan::endOfDeck;
        if (c == ' ' || c == '\t') {
            input_.advance();
        } else if (c == '\n') {
            input_.advance();
            lineEndPassed_ = true;
        } else if (c == ',') {
            input_.advance();
            const bool absorbed = lastSeparator_ == ' ' || lastSeparator_ == '\n';
            lastSeparator_ = ',';
            if (!absorbed) return Scan::value; // an empty value: null
        } else if (c == '/') {
            input_.advance();
            lastSeparator_ = '/';
            return Scan::value;
        } else {
            break;
        }
    }

    if (c == '\'' || c == '(') fail(ErrorCode::F6504);
    bool repeated = false;
    for (c = input_.peek();; c = input_.peek()) {
        if (c == DeckInput::end) {
            lastSeparator_ = '\n'; // the last line needs no line end
            break;
        }
        if (endsValue(c)) {
            input_.advance();
            lastSeparator_ = c == '\t' ? ' ' : static_cast<char>(c);
            if (c == '\n') lineEndPassed_ = true;
            break;
        }
        input_.advance();
        if (c != '*') {
            value_.add(static_cast<char>(c));
            continue;
        }
        if (repeated) fail(ErrorCode::F6503);
        repeated = true;
        repeatsLeft_ = std::int64_t{repeatCount()} - 1;
        value_.clear();
        const int first = input_.peek();
        if (first == '\'' || first == '(') fail(ErrorCode::F6504);
    }
    return Scan::value;
}

// The usual real value, read straight from the buffer: blanks, tabs and line ends, a plain
// decimal and its separator, all in the buffer at hand. Anything else (an exponent, a repeat, a
// comma first, more digits, a token at the end of the buffer) is left untouched for scanValue
// and convertReal, which also give every refusal.
bool DeckReader::Impl::plainReal(double& value) {
    const std::string_view text = input_.buffered();
    const char* at = text.data();
    const char* const end = at + text.size();
    bool lineEnd = false;
    for (; at < end; ++at) {
        if (*at == '\n') {
            lineEnd = true;
        } else if (!isBlank(*at)) {
            break;
        }
    }
    double read = 0.0;
    const char* const after = plainDecimal(at, end, read);
    if (after == nullptr) return false;
    const char separator = *after;
    if (!isBlank(separator) && separator != ',' && separator != '/' && separator != '\n') return false;
    value = read;
    input_.consume(static_cast<std::size_t>(after + 1 - text.data()));
    lastSeparator_ = separator == '\t' ? ' ' : separator;
    lineEndPassed_ = lineEnd || separator == '\n';
    return true;
}

template <class Targets>
void DeckReader::Impl::assign(Targets& targets, std::int64_t i) {
    if (value_.null()) return;
    if (targets.isInteger(i)) {
        targets.setInteger(i, integerValue());
    } else {
        targets.setReal(i, realValue());
    }
}

std::int32_t DeckReader::Impl::integerValue() const {
    std::int32_t value = 0;
    ErrorCode fault = ErrorCode::F6101;
    switch (value_.integer().finish(value, fault)) {
    case IntegerScan::Outcome::value: return value;
    case IntegerScan::Outcome::noDigits: fail(ErrorCode::F6101);
    case IntegerScan::Outcome::fault: break;
    }
    fail(fault);
}

std::int32_t DeckReader::Impl::repeatCount() const {
    std::int32_t count = 0;
    ErrorCode fault = ErrorCode::F6502;
    switch (value_.integer().finish(count, fault)) {
    case IntegerScan::Outcome::value:
        if (count < 1) fail(ErrorCode::F6502);
        return count;
    // Only a count with no characters at all is an empty count; a sign or a radix without a
    // digit is as invalid an integer here as it is as an item.
    case IntegerScan::Outcome::noDigits: fail(value_.null() ? ErrorCode::F6502 : ErrorCode::F6101);
    case IntegerScan::Outcome::fault: break;
    }
    fail(fault);
}

double DeckReader::Impl::realValue() const {
    double value = 0.0;
    ErrorCode fault = ErrorCode::F6103;
    if (!convertReal(value_.realText(), value, fault)) fail(fault);
    return value;
}

DeckReader::DeckReader(Units& units) : impl_(std::make_unique<Impl>(units)) {}

DeckReader::~DeckReader() = default;

DeckReader::Result DeckReader::readList(std::initializer_list<ListItem> items, bool atEndAllowed) {
    ListTargets targets(items);
    return impl_->read(targets, atEndAllowed);
}

std::size_t DeckReader::readPlainPairs(double* first, double* second, std::size_t room, const ParallelFor* parallel) {
    return impl_->readPlainPairs(first, second, room, parallel);
}

void DeckReader::setReadAhead(std::size_t bytes) { impl_->setReadAhead(bytes); }

DeckReader::Result DeckReader::readIntegers(std::int32_t count, std::vector<std::int32_t>& values, bool atEndAllowed) {
    IntegerRun targets(count, values);
    return impl_->read(targets, atEndAllowed);
}

} // namespace files
