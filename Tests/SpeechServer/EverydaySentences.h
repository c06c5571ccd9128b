#pragma once

#include <string_view>

namespace VocalithServer
{
/**
 * Everyday English sentences in the vocabulary of PocketSphinx's general language model: what the
 * round trips through synthesis and recognition speak.
 */
inline constexpr std::string_view EverydaySentences[] = {
	"The quick brown fox jumps over the lazy dog.",
	"Please open the door and turn on the lights.",
	"What time is it now?",
	"I would like a cup of coffee.",
	"The weather is nice today.",
	"We are going to the park this afternoon.",
	"Can you help me find my keys?",
	"The meeting starts at nine in the morning.",
	"He reads a book every night before bed.",
	"My phone number is easy to remember.",
	"They played football in the rain.",
	"Turn left at the next street.",
	"The children are playing in the garden.",
	"I need to buy some bread and milk.",
	"This is the best day of my life.",
	"Where is the nearest train station?",
	"Please call me back as soon as possible.",
	"The music was too loud last night.",
	"We will travel to the city next week.",
	"Thank you very much for your help.",
	"She opened the window to let in some fresh air.",
	"The dog is sleeping on the floor.",
	"How much does this shirt cost?",
	"I have a meeting with my boss tomorrow.",
	"The sun is shining and the birds are singing.",
	"Do you want to watch a movie tonight?",
	"My brother works at the hospital.",
	"Please write your name on the first page.",
	"The bus was late again this morning.",
	"We had dinner at a small restaurant.",
};
} // namespace VocalithServer
