// The UI process's GL set-up for the engine's compositing, started early on
// a thread of its own.
//
// Before the engine launches a page's first web process it initialises an
// EGL display on the UI thread (on a machine without a GPU, the software
// driver with its compiler and threads): about 20 ms that every start
// waited for. Initialised earlier on another thread, while the toolkit
// starts, the engine's own call finds the display ready.
#pragma once

namespace tavrel {

// Starts the set-up; returns at once. Does nothing where compositing is off
// or where the machine has a render node (a GPU).
void start_gl_warmup();

// Waits for the set-up to end. Called before the program exits: the
// driver's and its compiler's exit handlers must not run while the thread
// is still inside them (a second start that hands its address to the
// first instance ends within milliseconds).
void finish_gl_warmup();

}  // namespace tavrel
