;;;; macros.lsp -- shared game state and the small macros used everywhere
;;;;
;;;; Loaded first.  The other files declare rooms with DEFROOM, guard
;;;; actions with WHEN-CARRYING and queue output with SAY.

#|
  Conventions used throughout the game:
    - a room is a symbol; its plist holds :title, :text, :exits,
      :contents and (for unlit rooms) :dark
    - objects are symbols described by the table *OBJECTS* (world.lsp)
    - actions never print directly; they queue messages with SAY and
      the main loop shows them with FLUSH-MESSAGES
|#

(defvar *rooms* '()
  "All room symbols, most recently declared first.")

(defvar *player-room* 'entrance
  "The room the player is standing in.")

(defvar *inventory* '()
  "Objects the player carries (most recently taken first).")

(defvar *messages* '()
  "Pending messages, newest first.")

(defvar *turns* 0
  "Number of commands carried out so far.")

(defmacro defroom (name title &body clauses)
  "Declare room NAME with TITLE.  Each clause is a list (KEY VALUE), e.g.
(defroom hall \"Great Hall\" (:exits ((south . entrance))))."
  `(progn
     (setf (get ',name :title) ,title)
     ,@(mapcar (lambda (clause)
                 `(setf (get ',name ,(first clause)) ',(second clause)))
               clauses)
     (pushnew ',name *rooms*)
     ',name))

(defmacro with-current-room ((var) &body body)
  "Run BODY with VAR bound to the room the player is in."
  `(let ((,var *player-room*))
     ,@body))

(defmacro when-carrying ((object) &body body)
  "Run BODY (and return its value) only when the player holds OBJECT;
otherwise return a complaint such as \"You are not carrying (that).\""
  `(if (member ,object *inventory*)
       (progn ,@body)
       (format nil "You are not carrying ~A." (item-label ,object))))

(defmacro say (control &rest args)
  "Queue the message made by FORMAT from CONTROL and ARGS."
  `(push (format nil ,control ,@args) *messages*))

(defun flush-messages ()
  "Show the pending messages, oldest first, and forget them."
  (dolist (text (reverse *messages*))
    (print-wrapped text))
  (setf *messages* '()))
