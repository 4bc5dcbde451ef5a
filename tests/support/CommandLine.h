#pragma once

#include <string>
#include <utility>
#include <vector>

namespace brennix::testkit {

// Words as main() gets them: argc of them, then a null pointer. The words
// live here, so argv() stays good as long as this does.
class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> words) : words_(std::move(words))
    {
        for (auto& w : words_)
            pointers_.push_back(w.data());
        pointers_.push_back(nullptr);
    }
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    int argc() const { return static_cast<int>(words_.size()); }
    char** argv() { return pointers_.data(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

}  // namespace brennix::testkit
