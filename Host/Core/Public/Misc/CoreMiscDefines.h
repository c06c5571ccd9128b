#pragma once

/** The index that searches return when nothing matches. */
enum
{
	INDEX_NONE = -1
};

/** Tags a constructor that initialises its object, where the default one may leave it undefined. */
enum EForceInit
{
	ForceInit,
	ForceInitToZero
};

/** Tags a constructor that deliberately leaves its object uninitialised. */
enum ENoInit
{
	NoInit
};
