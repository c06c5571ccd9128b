#pragma once

#include "MonoAudio.h"

#include <string>
#include <vector>

namespace VocalithServer
{
struct FSoundClassScore
{
	std::string ClassName;
	double Probability = 0.0;
};

/** Tells sound classes apart. Thread-safe. */
class ISoundClassifier
{
public:
	virtual ~ISoundClassifier() = default;

	/** The class names this classifier knows, in a fixed order. */
	virtual const std::vector<std::string>& GetClassNames() const = 0;

	/** A score for every class, by descending probability; the probabilities sum to one. */
	virtual std::vector<FSoundClassScore> Classify(const FMonoAudio& Audio) const = 0;
};
} // namespace VocalithServer
