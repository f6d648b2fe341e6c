#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pictures {

// The room a label takes, in picture units (y down).
struct LabelBox {
    double left = 0.0, top = 0.0, right = 0.0, bottom = 0.0;

    // Whether the two boxes come closer than `gap`.
    bool near(const LabelBox& other, double gap) const;
    // Whether this box lies wholly inside `frame`.
    bool inside(const LabelBox& frame) const;
};

enum class TextAnchor { start, middle, end };

// The box of `text` drawn with its baseline at (x, y), as svg_text's width estimate gives it.
LabelBox textBox(double x, double y, std::string_view text, double fontSize, TextAnchor anchor, bool bold = false);

// The labels placed so far, and the room they keep clear of one another: a label is placed only
// where it comes no closer than `gap` to any placed before it (or to a region kept free).
class LabelSpace {
public:
    explicit LabelSpace(double gap = 2.0) : gap_(gap) {}
    // Keeps `box` free of labels.
    void occupy(const LabelBox& box) { boxes_.push_back(box); }
    bool fits(const LabelBox& box) const;
    // Places `box` when it fits; returns whether it did.
    bool place(const LabelBox& box);

private:
    double gap_;
    std::vector<LabelBox> boxes_;
};

// An order to offer `count` labels of a row to a LabelSpace in, so that the ones kept spread
// evenly along it: both ends first, then the middle, then the middles of the halves and so on.
std::vector<std::size_t> spreadOrder(std::size_t count);

} // namespace pictures
