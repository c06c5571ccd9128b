#pragma once

/** T unchanged; a parameter of type TIdentity_T<T> takes no part in deducing T. */
template<typename T>
struct TIdentity
{
	using Type = T;
};

template<typename T>
using TIdentity_T = typename TIdentity<T>::Type;
