;;;; game.lsp -- the player's actions and the main loop
;;;;
;;;; Load order: macros.lsp, world.lsp, text.lsp, parser.lsp, game.lsp;
;;;; then start the game with (PLAY).

;;; Every action takes the words after the verb and queues its answer.

(defun do-look (words)
  (declare (ignore words))
  (with-current-room (here)
    (describe-room here)))

(defun do-go (words)
  "Move the player one room in the direction given by WORDS."
  (if (null words)
      (say "Go where?")
      (let ((target (room-exit *player-room*
                               (intern (string-upcase (first words))))))
        (cond ((null target)
               (say "You cannot go ~A from here." (first words)))
              ((and (dark-room-p target)
                    (not (member 'lantern *inventory*)))
               (say "It is too dark to go that way without a light."))
              (t
               (setf *player-room* target)
               (describe-room target))))))

(defun do-take (words)
  "Pick up an object lying in the current room."
  (let ((object (find-object-named words)))
    (cond ((or (null object)
               (not (member object (room-contents *player-room*))))
           (say "You see no such thing here."))
          ((not (portable-p object))
           (say "The ~A is far too heavy to carry." (item-label object nil)))
          (t
           (set-room-contents *player-room*
                              (remove object (room-contents *player-room*)))
           (push object *inventory*)
           (say "Taken: ~A." (item-label object))))))

(defun do-drop (words)
  "Put down an object the player carries."
  (let ((object (find-object-named words)))
    (if (null object)
        (say "Drop what?")
        (say "~A" (when-carrying (object)
                    (setf *inventory* (remove object *inventory*))
                    (set-room-contents *player-room*
                                       (cons object (room-contents *player-room*)))
                    (format nil "Dropped: ~A." (item-label object)))))))

(defun do-examine (words)
  (let ((object (find-object-named words)))
    (cond ((null object)
           (say "Examine what?"))
          ((object-contents object)
           (say "The ~A holds:" (item-label object nil))
           (describe-contents object 1))
          (t
           (say "You see nothing special about the ~A."
                (item-label object nil))))))

(defun do-inventory (words)
  (declare (ignore words))
  (say "You carry ~A." (english-list (mapcar #'item-label *inventory*))))

(defun do-help (words)
  (declare (ignore words))
  (say "Commands: look, go <direction> (or just n/s/e/w), take, drop,")
  (say "examine, inventory (i) and quit.  Type \"quit now\" to leave; no questions asked."))

(defun do-quit (words)
  "Offer to save (unless the player typed \"quit now\"), then stop."
  (unless (equal (first words) "now")
    (when (y-or-n-p "Save the game before leaving? ")
      (save-game *player-room* *inventory* *turns*)))
  (say "Goodbye after ~D turn~:P." *turns*)
  :quit)

#|
  The verb table is rebuilt on every call so that redefining an action
  at the REPL takes effect at once.  It is tiny; the cost does not matter.
|#
(defun verb-table ()
  (list (cons "look" #'do-look)
        (cons "go" #'do-go)
        (cons "take" #'do-take)
        (cons "drop" #'do-drop)
        (cons "examine" #'do-examine)
        (cons "inventory" #'do-inventory)
        (cons "help" #'do-help)
        (cons "quit" #'do-quit)))

(defun run-command (command)
  "Carry out COMMAND, a list of words from PARSE-COMMAND.
Returns :QUIT when the game should end."
  (let ((action (cdr (assoc (first command) (verb-table) :test #'string=))))
    (incf *turns*)
    (if action
        (funcall action (rest command))
        (say "I do not know how to ~S (type \"help\")." (first command)))))

(defun play ()
  "Main loop: read a line, run it and show the answer, until quit or end of input."
  (setf *player-room* 'entrance
        *inventory* '()
        *messages* '()
        *turns* 0)
  (describe-room *player-room*)
  (loop
    (flush-messages)
    (format t "~&> ")
    (finish-output)
    (let* ((line (read-line *standard-input* nil))
           (command (and line (parse-command line))))
      (cond ((null line) (return))
            ((null command) nil)
            ((eq (run-command command) :quit)
             (flush-messages)
             (return))))))
