// In-place quick sort: median-of-three pivot, three-way partition (elements equal to the pivot are
// gathered at both ends of the scan and then swapped into the middle), recursion into the smaller
// part only so the depth stays logarithmic.
#include <baselib/qsort.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

struct Sorter
{
    unsigned width;
    TQSortCompare fn;
    void* context;

    int cmp(char* a, char* b) const { return fn(context, a, b); }

    void swap(char* a, char* b) const
    {
        if (a == b) {
            return;
        }
        if (width == sizeof(void*)) {
            void* t;
            std::memcpy(&t, a, sizeof t);
            std::memcpy(a, b, sizeof t);
            std::memcpy(b, &t, sizeof t);
            return;
        }
        if (width == 4) {
            uint32_t t;
            std::memcpy(&t, a, 4);
            std::memcpy(a, b, 4);
            std::memcpy(b, &t, 4);
            return;
        }
        unsigned char buf[64];
        for (unsigned done = 0; done < width;) {
            const unsigned n = std::min<unsigned>(sizeof buf, width - done);
            std::memcpy(buf, a + done, n);
            std::memcpy(a + done, b + done, n);
            std::memcpy(b + done, buf, n);
            done += n;
        }
    }

    // Exchanges n elements starting at a with n elements starting at b (ranges do not overlap).
    void swapRun(char* a, char* b, size_t n) const
    {
        for (size_t i = 0; i < n; ++i) {
            swap(a + i * width, b + i * width);
        }
    }

    void sort(char* lo, size_t n) const
    {
        while (n > 2) {
            char* mid = lo + (n / 2) * width;
            char* hi = lo + (n - 1) * width;
            // Median of three into the first position, the smallest in the middle, the largest last.
            if (cmp(mid, hi) > 0) {
                swap(mid, hi);
            }
            if (cmp(lo, hi) > 0) {
                swap(lo, hi);
            }
            if (cmp(mid, lo) > 0) {
                swap(mid, lo);
            }
            if (n == 3) {
                swap(lo, mid);
                return;
            }
            // Invariant: [1, a) equal to the pivot, [a, b) below, (c, d] above, (d, n) equal.
            size_t a = 1, b = 1, c = n - 1, d = n - 1;
            for (;;) {
                int r;
                while (b <= c && (r = cmp(lo + b * width, lo)) <= 0) {
                    if (r == 0) {
                        swap(lo + a * width, lo + b * width);
                        ++a;
                    }
                    ++b;
                }
                while (b <= c && (r = cmp(lo + c * width, lo)) >= 0) {
                    if (r == 0) {
                        swap(lo + c * width, lo + d * width);
                        --d;
                    }
                    --c;
                }
                if (b > c) {
                    break;
                }
                swap(lo + b * width, lo + c * width);
                ++b;
                --c;
            }
            // Move the pivot with its equals from both ends into the middle.
            size_t s = std::min(a, b - a);
            swapRun(lo, lo + (b - s) * width, s);
            s = std::min(d - c, n - 1 - d);
            swapRun(lo + b * width, lo + (n - s) * width, s);

            const size_t below = b - a;
            const size_t above = d - c;
            char* aboveStart = lo + (n - above) * width;
            if (below < above) {
                sort(lo, below);
                lo = aboveStart;
                n = above;
            } else {
                sort(aboveStart, above);
                n = below;
            }
        }
        if (n == 2 && cmp(lo, lo + width) > 0) {
            swap(lo, lo + width);
        }
    }
};

} // namespace

void qSort(void* base, unsigned count, unsigned width, TQSortCompare fn, void* context)
{
    if (base == nullptr || width == 0 || count < 2 || fn == nullptr) {
        return;
    }
    const Sorter sorter{width, fn, context};
    sorter.sort(static_cast<char*>(base), count);
}
