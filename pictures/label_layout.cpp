/*
 * Settles which labels fit without crowding. textBox estimates a label's room, LabelSpace takes it
 * if it keeps clear of what it already holds, and spreadOrder supplies the order to ask in.
 * Accepted boxes are not moved or given up, so whatever is offered first wins.
 */
#include "pictures/label_layout.hpp"

#include <deque>
#include <utility>

#include "pictures/svg_text.hpp"

namespace pictures {

// Strict comparisons on both axes: boxes exactly `gap` apart, or clear of each other on one axis
// alone, are not near.
bool LabelBox::near(const LabelBox& other, double gap) const {
    return left < other.right + gap && other.left < right + gap && top < other.bottom + gap && other.top < bottom + gap;
}

bool LabelBox::inside(const LabelBox& frame) const {
    return left >= frame.left && right <= frame.right && top >= frame.top && bottom <= frame.bottom;
}

LabelBox textBox(double x, double y, std::string_view text, double fontSize, TextAnchor anchor, bool bold) {
    const double width = textWidth(text, fontSize, bold);
    const double left = anchor == TextAnchor::start ? x : anchor == TextAnchor::middle ? x - width / 2 : x - width;
    return {left, y - textAscent * fontSize, left + width, y + textDescent * fontSize};
}

bool LabelSpace::fits(const LabelBox& box) const {
    for (const LabelBox& placed : boxes_) {
        if (placed.near(box, gap_)) return false;
    }
    return true;
}

bool LabelSpace::place(const LabelBox& box) {
    if (!fits(box)) return false;
    boxes_.push_back(box);
    return true;
}

std::vector<std::size_t> spreadOrder(std::size_t count) {
    std::vector<std::size_t> order;
    order.reserve(count);
    if (count == 0) return order;
    order.push_back(0);
    if (count == 1) return order;
    order.push_back(count - 1);
    // Breadth first through the halves, so that each round fills the widest gaps left.
    std::deque<std::pair<std::size_t, std::size_t>> gaps = {{0, count - 1}};
    while (!gaps.empty()) {
        const auto [low, high] = gaps.front();
        gaps.pop_front();
        if (high - low < 2) continue;
        // For a count of 5 the order becomes 0, 4, 2, 1, 3. A gap between neighbours has no middle
        // and ends there.
        const std::size_t middle = low + (high - low) / 2;
        order.push_back(middle);
        gaps.emplace_back(low, middle);
        gaps.emplace_back(middle, high);
    }
    return order;
}

} // namespace pictures
